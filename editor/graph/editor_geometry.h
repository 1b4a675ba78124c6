#pragma once

#include <array>
#include <cstddef>

#include "draw/gdiplus/color.h"
#include "draw/gdiplus/rect_f.h"

// The editor's fixed design space (1000 x 614 units, scaled uniformly to the
// view), its named rectangles and colours, and which parameter each node
// control drives.
namespace veyra::kest::layout {

inline constexpr float kDesignWidth = 1000.0f;
inline constexpr float kDesignHeight = 614.0f;
inline constexpr std::size_t kNoParameter = 57;
inline constexpr int kNodeCount = 6;

inline constexpr Gdiplus::RectF graphRect{226.0f, 38.0f, 774.0f, 512.0f};
inline constexpr Gdiplus::RectF plotRect{226.0f, 63.0f, 774.0f, 487.0f};
inline constexpr Gdiplus::RectF nodePopupRect{375.0f, 444.0f, 476.0f, 96.0f};
inline constexpr Gdiplus::RectF stereoRect{238.0f, 58.0f, 228.0f, 156.0f};
inline constexpr Gdiplus::RectF qualityRect{238.0f, 212.0f, 294.0f, 158.0f};
inline constexpr Gdiplus::RectF sidechainRect{238.0f, 376.0f, 144.0f, 80.0f};

// y of 0 dB on the gain axis: 38 + 246 * 512 / 526.
inline constexpr double kZeroDbY = 277.45247148288973;

inline constexpr Gdiplus::Color ink{54, 62, 59};
inline constexpr Gdiplus::Color muted{93, 104, 98};
inline constexpr Gdiplus::Color cyan{0, 225, 233};
inline constexpr Gdiplus::Color amber{255, 193, 67};
inline constexpr Gdiplus::Color magenta{232, 49, 165};
inline constexpr std::array<Gdiplus::Color, 6> nodeColors{
    Gdiplus::Color{120, 134, 128}, cyan, magenta, amber, Gdiplus::Color{77, 222, 130},
    Gdiplus::Color{120, 134, 128}};

// Open popup numbers.
inline constexpr int kNoPopup = 0;
inline constexpr int kStereoPopup = 1;
inline constexpr int kQualityPopup = 2;
inline constexpr int kSidechainPopup = 3;

// Catalogue indices per node (0 low cut, 1..4 bands, 5 high cut).
inline constexpr std::array<std::size_t, 6> nodeOn{9, 14, 20, 26, 32, 38};
inline constexpr std::array<std::size_t, 6> nodeFreq{11, 15, 21, 27, 33, 40};
inline constexpr std::array<std::size_t, 6> nodeQ{10, 17, 23, 29, 35, 39};
inline constexpr std::array<std::size_t, 6> nodeBalance{12, 18, 24, 30, 36, 41};
// Bands 1..4 only (index band - 1).
inline constexpr std::array<std::size_t, 4> bandSens{16, 22, 28, 34};
inline constexpr std::array<std::size_t, 4> bandType{19, 25, 31, 37};

// Parameters that shape the sensitivity curve.
constexpr bool shapesCurve(std::size_t param) noexcept { return param >= 9 && param <= 42; }

// The balance parameters, whose text speaks of mid and side under M/S.
constexpr bool isBalance(std::size_t param) noexcept {
    return param == 12 || param == 18 || param == 24 || param == 30 || param == 36 ||
           param == 41 || param == 45;
}

}  // namespace veyra::kest::layout
