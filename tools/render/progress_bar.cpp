/*
 * Redraws one terminal line in place, and only when the whole percentage changes, so frequent
 * updates cost little output.
 */
#include "tools/render/progress_bar.h"

#include <algorithm>

namespace veyra::render {

void ProgressBar::update(std::uint64_t done) {
    if (!enabled_) {
        return;
    }
    // Clamped to 100 %. For 150 of 200 this gives 75, and 30 of the 40 cells are filled.
    const int percent = static_cast<int>(std::min<std::uint64_t>(done, total_) * 100 / total_);
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(out_, "\r[");
    for (int i = 0; i < kWidth; ++i) {
        std::fputc(i < filled ? '#' : '.', out_);
    }
    std::fprintf(out_, "] %3d%%", percent);
    std::fflush(out_);
}

void ProgressBar::finish() {
    if (enabled_ && shown_ >= 0) {
        // Returns to the line's start and erases it, if anything was drawn.
        std::fprintf(out_, "\r\033[K");
        std::fflush(out_);
    }
    // Makes a second call, such as the destructor's, do nothing.
    enabled_ = false;
}

}  // namespace veyra::render
