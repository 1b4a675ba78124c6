/*
 * Builds two per-bin tables, the frequency of each bin and a correction curve, and offers a
 * single-bin form of both. The correction is a compressed, limited bin position multiplied by the
 * magnitude of a fixed bell at the angle supplied for that bin. Table and single-bin forms share
 * the same arithmetic, so they agree for equal inputs.
 */
#include "design/band_curves.h"

#include <cmath>

namespace veyra::kest::curves {

namespace {

// The correction's 8 kHz bell: Q 1, linear gain 3, at the plain sample rate.
RawStage correction_bell(double sample_rate) noexcept {
    return peak(sample_rate, 8000.0, 1.0, 3.0f);
}

// Bins per 2 kHz on the frequency axis.
float bins_per_2khz(std::size_t count, double sample_rate) noexcept {
    // With 2049 bins at 48 kHz this gives 170.75, so bin 683 maps to x = 4, meaning 8 kHz.
    return static_cast<float>(static_cast<double>(count) * (2000.0 / (sample_rate * 0.5)));
}

float correction_entry(std::size_t bin, float bins_per_unit, float cap, const RawStage& bell,
                       float angle) noexcept {
    const float x = static_cast<float>(bin) / bins_per_unit;
    return std::pow(harmonicLimit(x, cap), 0.87f) * magnitude(stageResponse(bell, angle));
}

}  // namespace

void buildFrequencyAxis(double sample_rate, std::span<float> out) noexcept {
    const std::size_t n = out.size();
    if (n == 0) {
        return;
    }
    const float spacing = 1.0f / static_cast<float>(n);
    const float nyquist = static_cast<float>(sample_rate * 0.5);
    for (std::size_t i = 0; i < n; ++i) {
        // The spacing is 1 / n, so the last entry stays one step below Nyquist. Keep the order of
        // these float operations the same as in frequencyAt, or the two may round differently.
        out[i] = (static_cast<float>(i) * spacing) * nyquist;
    }
}

float frequencyAt(std::size_t bin, std::size_t count, double sample_rate) noexcept {
    const float spacing = 1.0f / static_cast<float>(count);
    return (static_cast<float>(bin) * spacing) * static_cast<float>(sample_rate * 0.5);
}

bool buildFrequencyCorrection(double sample_rate, std::span<const float> angles,
                              std::span<float> out) noexcept {
    if (angles.size() != out.size()) {
        return false;
    }
    const float cap = sourceCapScale();
    const RawStage bell = correction_bell(sample_rate);
    const std::size_t n = out.size();
    if (n == 0) {
        return true;
    }
    // Bin 0 is set directly and angles[0] is never read.
    out[0] = 0.0f;
    const float per_unit = bins_per_2khz(n, sample_rate);
    for (std::size_t i = 1; i < n; ++i) {
        out[i] = correction_entry(i, per_unit, cap, bell, angles[i]);
    }
    return true;
}

float frequencyCorrectionAt(std::size_t bin, std::size_t count, double sample_rate,
                            float angle) noexcept {
    if (bin == 0) {
        return 0.0f;
    }
    // Designs the bell again on each call; buildFrequencyCorrection does that once for the whole
    // table.
    return correction_entry(bin, bins_per_2khz(count, sample_rate), sourceCapScale(),
                            correction_bell(sample_rate), angle);
}

}  // namespace veyra::kest::curves
