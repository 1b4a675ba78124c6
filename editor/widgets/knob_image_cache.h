#pragma once

#include <array>
#include <cstddef>

#include "draw/controls/color_role.h"
#include "editor/paint/bitmap_cache.h"
#include "params/raw_state.h"

namespace veyra::kest {

// One parameter's cached knob bitmap and what it was drawn for.
struct KnobImageEntry {
    BitmapCache bitmap;
    double value = -1.0;       // normalized position drawn
    double pixelScale = 0.0;   // device pixels per design unit
    float radius = 0.0f;
    design::win::ColorRole role = design::win::ColorRole::cyan;
    bool big = false;
};

// The knob bitmaps, one per parameter. Released on detach.
class KnobImageCaches {
public:
    KnobImageEntry& entry(std::size_t param) noexcept { return entries_[param < kParameterCount ? param : 0]; }
    void release() noexcept {
        for (auto& e : entries_) {
            e.bitmap.release();
            e.value = -1.0;
        }
    }
    // How many times a knob was drawn into its bitmap (not reused).
    std::size_t redraws() const noexcept { return redraws_; }
    void countRedraw() noexcept { ++redraws_; }

private:
    std::array<KnobImageEntry, kParameterCount> entries_;
    std::size_t redraws_ = 0;
};

}  // namespace veyra::kest
