#pragma once

#include <cairo.h>

#include <cstdint>

namespace veyra::kest {

// One offscreen bitmap: premultiplied ARGB32 (RGBA, 8 bits a component),
// rows top to bottom. Owns its Cairo image surface. Main thread.
class BitmapCache {
public:
    BitmapCache() = default;
    ~BitmapCache() { release(); }
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    // Keeps the bitmap when it has this size, else makes a new one (the old
    // one released). False (and empty) when the surface cannot be made.
    bool ensure(std::uint32_t width, std::uint32_t height);
    void release() noexcept;

    bool empty() const noexcept { return surface_ == nullptr; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    cairo_surface_t* surface() const noexcept { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace veyra::kest
