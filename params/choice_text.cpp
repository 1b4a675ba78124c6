/*
 * Names the values of stepped parameters. A parameter index picks one static list of wide strings,
 * and the choice number is the position in that list. An index without choices gets an empty list,
 * so a single bounds check refuses both a wrong parameter and a wrong choice. The returned
 * pointers refer to string literals and stay valid for the whole run.
 */
#include "params/choice_text.h"

#include <array>
#include <span>

#include "params/parameter_catalogue.h"

namespace veyra::kest {
namespace {

constexpr std::array<const wchar_t*, 2> kSwitchTexts{L"off", L"on"};
constexpr std::array<const wchar_t*, 2> kHostSwitchTexts{L"Off", L"On"};
constexpr std::array<const wchar_t*, 2> kDetectionModeTexts{L"soft", L"hard"};
// The position in each list is the choice number (0 is low shelf, 5 is tilt), so reordering
// entries renames existing values.
constexpr std::array<const wchar_t*, 6> kBandModeTexts{L"low shelf",  L"bell",        L"band shelf",
                                                       L"high shelf", L"band reject", L"tilt"};
constexpr std::array<const wchar_t*, 4> kSlopeTexts{L"6 dB/oct", L"12 dB/oct", L"24 dB/oct",
                                                    L"48 dB/oct"};
constexpr std::array<const wchar_t*, 2> kStereoModeTexts{L"left | right", L"mid | side"};
// The extra entry comes last, so choices 0 to 2 read the same here as in kOversampleTexts.
constexpr std::array<const wchar_t*, 4> kOfflineOversampleTexts{L"1x", L"2x", L"4x",
                                                                L"same as real-time"};
constexpr std::array<const wchar_t*, 5> kOfflineResolutionTexts{L"eco", L"normal", L"high",
                                                                L"ultra", L"same as real-time"};
constexpr std::array<const wchar_t*, 3> kOversampleTexts{L"1x", L"2x", L"4x"};
constexpr std::array<const wchar_t*, 4> kResolutionTexts{L"eco", L"normal", L"high", L"ultra"};

// The span views an array at namespace scope, so it outlives the call.
std::span<const wchar_t* const> choices(std::size_t index) noexcept {
    using namespace param;
    switch (index) {
    // clang-format off
    case kBandSoloOn: case kSidechainSoloOn: case kLowCutOn: case band_on(0): case band_on(1):
    case band_on(2): case band_on(3): case kHighCutOn: case kDelta: case kBypass: case kSidechain:
        return kSwitchTexts;
    case kHostBypass: return kHostSwitchTexts;
    case kMode: return kDetectionModeTexts;
    case band_mode(0): case band_mode(1): case band_mode(2): case band_mode(3): return kBandModeTexts;
    case kLowCutSlope: case kHighCutSlope: return kSlopeTexts;
    case kStereoMode: return kStereoModeTexts;
    case kOfflineOversample: return kOfflineOversampleTexts;
    case kOfflineResolution: return kOfflineResolutionTexts;
    case kOversample: return kOversampleTexts;
    case kResolution: return kResolutionTexts;
    default: return {};
    }
    // clang-format on
}

}  // namespace

const wchar_t* choice_text(std::size_t index, int choice) noexcept {
    const std::span<const wchar_t* const> texts = choices(index);
    // For kOversample, choice 2 gives 4x and choice 3 gives null.
    if (choice < 0 || static_cast<std::size_t>(choice) >= texts.size()) return nullptr;
    return texts[static_cast<std::size_t>(choice)];
}

}  // namespace veyra::kest
