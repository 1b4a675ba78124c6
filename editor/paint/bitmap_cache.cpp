/*
 * Reuses one Cairo image surface while the requested size stays the same; the surface and its
 * stored size change together, so an empty cache has size 0 by 0.
 */
#include "editor/paint/bitmap_cache.h"

namespace veyra::kest {

bool BitmapCache::ensure(std::uint32_t width, std::uint32_t height) {
    if (surface_ != nullptr && width == width_ && height == height_) return true;
    release();
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through an error surface, not null, so the status must be tested.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    surface_ = surface;
    width_ = width;
    height_ = height;
    return true;
}

void BitmapCache::release() noexcept {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    width_ = 0;
    height_ = 0;
}

}  // namespace veyra::kest
