/*
 * Compares a drawn cairo surface with a stored PNG, or rewrites the PNG when the environment asks
 * for it. Both pictures are wrapped in an owning image type, checked for size, and walked block by
 * block while a comparison object decides for each pixel whether it differs. The total and the
 * worst block are then held against two limits. Only a failure writes files, the drawn picture and
 * a diff, which reuses the same per-pixel decision so that its red pixels are the ones counted.
 */
#include "editor/support/reference_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace veyra::kest::testing {

namespace {

constexpr int kChannelTolerance = 24;
constexpr int kBlock = 32;
constexpr int kBlockLimit = 24;
// For a picture of 1000 x 614 this allows 61 differing pixels; 62 are too many.
constexpr double kFrameShare = 0.0001;

// Owns one reference to the surface and gives it up in the destructor, so copying is disabled.
// Call ok() before reading pixels: at() checks neither the surface nor its bounds.
class Image {
public:
    explicit Image(cairo_surface_t* s) : surface_(s) {
        if (ok()) cairo_surface_flush(surface_);
    }
    ~Image() { cairo_surface_destroy(surface_); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Cairo reports a failed load through the status of the surface it returns, not through a null
    // pointer, so a missing PNG is found here.
    bool ok() const {
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
               cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE;
    }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // RGB24 leaves the top byte undefined; such pixels are opaque.
    bool hasAlpha() const { return cairo_image_surface_get_format(surface_) == CAIRO_FORMAT_ARGB32; }
    std::uint32_t at(int x, int y) const {
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

class Comparison {
public:
    Comparison(const Image& reference, const Image& actual)
        : reference_(reference), actual_(actual), channels_(reference.hasAlpha() && actual.hasAlpha() ? 32 : 24) {}

    // Both directions are needed. A dark line moved from x = 10 to 11 on white passes: at 10 the
    // actual white is found beside the reference's line, and the reference's dark at 11 in the
    // actual. If the line is missing, the white is still found but the dark is not, so the pixel
    // differs.
    bool differs(int x, int y) const {
        const std::uint32_t r = reference_.at(x, y), a = actual_.at(x, y);
        return !matches(r, a) && (!matchesNear(reference_, x, y, a) || !matchesNear(actual_, x, y, r));
    }

private:
    bool matches(std::uint32_t a, std::uint32_t b) const {
        for (int shift = 0; shift < channels_; shift += 8) {
            const int d = static_cast<int>((a >> shift) & 255u) - static_cast<int>((b >> shift) & 255u);
            // A difference of 24 still matches and 25 does not; one channel is enough to fail.
            if (std::abs(d) > kChannelTolerance) return false;
        }
        return true;
    }
    bool matchesNear(const Image& image, int x, int y, std::uint32_t pixel) const {
        // The neighbourhood is cut off at the picture's edges, so a corner pixel looks at 2 x 2
        // pixels.
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, image.height() - 1); ++ny)
            for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, image.width() - 1); ++nx)
                if (matches(image.at(nx, ny), pixel)) return true;
        return false;
    }

    const Image& reference_;
    const Image& actual_;
    int channels_;  // bits compared from the bottom: alpha only when both have it
};

void writeDiff(const Image& reference, const Comparison& comparison, int width, int height,
               const std::filesystem::path& path) {
    Image diff(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    unsigned char* data = cairo_image_surface_get_data(diff.surface());
    const int stride = cairo_image_surface_get_stride(diff.surface());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = reference.at(x, y);
            // The channel sum is at most 765, so the grey runs from 170 for black to 255 for white
            // and fits one byte.
            const std::uint32_t grey = (((r >> 16) & 255u) + ((r >> 8) & 255u) + (r & 255u)) / 9 + 170;
            row[x] = comparison.differs(x, y) ? 0xFF0000u : grey << 16 | grey << 8 | grey;
        }
    }
    // Cairo must be told that the pixels were written directly before it reads the surface again.
    cairo_surface_mark_dirty(diff.surface());
    cairo_surface_write_to_png(diff.surface(), path.c_str());
}

}  // namespace

bool updatingReferences() {
    const char* flag = std::getenv("VEYRA_UPDATE_REFERENCES");
    return flag != nullptr && std::string(flag) == "1";
}

// The ASSERT macros return from this function only, so a caller goes on after a fatal failure
// here.
void expectMatchesReference(cairo_surface_t* image, const std::string& name, const ReferenceImages& folders) {
    SCOPED_TRACE(name);
    ASSERT_NE(image, nullptr);
    const std::filesystem::path reference = folders.references / (name + ".png");
    if (updatingReferences()) {
        std::filesystem::create_directories(folders.references);
        EXPECT_EQ(cairo_surface_write_to_png(image, reference.c_str()), CAIRO_STATUS_SUCCESS) << reference;
        return;
    }
    const Image expected(cairo_image_surface_create_from_png(reference.c_str()));
    ASSERT_TRUE(expected.ok()) << "missing reference " << reference << " (VEYRA_UPDATE_REFERENCES=1 writes it)";
    // Image destroys what it holds, so it gets a reference of its own and the caller's surface
    // stays valid.
    const Image actual(cairo_surface_reference(image));
    ASSERT_TRUE(actual.ok());
    // The sizes must agree before the loops, which use the actual size to index both pictures.
    ASSERT_EQ(actual.width(), expected.width()) << reference;
    ASSERT_EQ(actual.height(), expected.height()) << reference;

    const Comparison comparison(expected, actual);
    long total = 0;
    int worstBlock = 0;
    // Blocks lie on a fixed grid and are cut off at the right and bottom edges: at a width of 1000
    // the last column starts at 992 and is 8 pixels wide.
    for (int by = 0; by < actual.height(); by += kBlock) {
        for (int bx = 0; bx < actual.width(); bx += kBlock) {
            int count = 0;
            for (int y = by; y < std::min(by + kBlock, actual.height()); ++y)
                for (int x = bx; x < std::min(bx + kBlock, actual.width()); ++x)
                    count += comparison.differs(x, y) ? 1 : 0;
            total += count;
            worstBlock = std::max(worstBlock, count);
        }
    }
    const double share = static_cast<double>(total) / (static_cast<double>(actual.width()) * actual.height());
    // Both limits must hold. The block limit catches a small cluster, such as 25 pixels in one
    // block, that the share of a large picture would let through.
    if (share <= kFrameShare && worstBlock <= kBlockLimit) return;

    std::filesystem::create_directories(folders.failures);
    const std::filesystem::path drawn = folders.failures / (name + ".png");
    const std::filesystem::path diff = folders.failures / (name + ".diff.png");
    cairo_surface_write_to_png(image, drawn.c_str());
    writeDiff(expected, comparison, actual.width(), actual.height(), diff);
    ADD_FAILURE() << name << ": " << total << " pixels differ, " << worstBlock << " in the worst block, against "
                  << reference << "; see " << diff;
}

}  // namespace veyra::kest::testing
