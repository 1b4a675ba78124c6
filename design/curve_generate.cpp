#include "design/band_curves.h"
#include "design/stage_forms.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace veyra::kest::curves {

namespace {

// Damping (1/Q) of the Butterworth-like cascades: Q 0.707 for 12 dB/oct,
// 0.54 and 1.31 for 24, 0.51, 0.6, 0.9 and 2.56 for 48.
constexpr double kSecondOrder[] = {1.4144271570014144};
constexpr double kFourthOrder[] = {1.8518518518518516, 0.7633587786259541};
constexpr double kEighthOrder[] = {1.9607843137254901, 1.6666666666666667, 1.1111111111111112,
                                   0.390625};

class CurveWriter {
public:
    void add(const RawStage& stage) noexcept { curve_.stages[curve_.stage_count++] = stage; }
    void close_group() noexcept { curve_.group_end[curve_.stage_count - 1] = true; }
    const Curve& curve() const noexcept { return curve_; }

private:
    Curve curve_{};
};

// Cuts: a slope of 6, 12, 24 or 48 dB/oct, then a resonance bell at the
// corner whose gain grows with the node's Q (0 dB at Q 0.707).
void write_cut(CurveWriter& writer, bool high_pass, int slope, double f, double r, float q) {
    double resonance_q = 0.5;
    if (slope == 0) {
        const double p = std::exp(-2.0 * std::numbers::pi * f / r);
        if (high_pass) {
            writer.add({(1.0 + p) / 2.0, -(1.0 + p) / 2.0, 0.0, 1.0, -p, 0.0});
        } else {
            writer.add({1.0 - p, 0.0, 0.0, 1.0, -p, 0.0});
        }
    } else {
        std::span<const double> damping = kSecondOrder;
        resonance_q = 1.0;
        if (slope == 2) {
            damping = kFourthOrder;
            resonance_q = 2.0;
        } else if (slope == 3) {
            damping = kEighthOrder;
            resonance_q = 4.0;
        }
        for (const double k : damping) {
            writer.add(high_pass ? forms::high_pass(r, f, k) : forms::low_pass(r, f, k));
        }
    }
    const float resonance_gain = (q - 0.707f) * 0.5f + 1.0f;
    writer.add(peak(r, f, resonance_q, resonance_gain));
}

// Band pass of quality q with K = cot(pi f / r).
RawStage band_pass(double r, double f, double q) noexcept {
    const double big_k = 1.0 / std::tan(std::numbers::pi * f / r);
    const double n = 1.0 / (big_k / q + 1.0 + big_k * big_k);
    return {big_k * n / q,
            0.0,
            -big_k * n / q,
            1.0,
            2.0 * n * (1.0 - big_k * big_k),
            n * (1.0 - big_k / q + big_k * big_k)};
}

// Notch of quality 6 at f.
RawStage notch(double r, double f) noexcept {
    const double big_k = 1.0 / std::tan(std::numbers::pi * f / r);
    const double n = 1.0 / (big_k / 6.0 + 1.0 + big_k * big_k);
    const double edge = n * (1.0 + big_k * big_k);
    const double middle = 2.0 * n * (1.0 - big_k * big_k);
    return {edge, middle, edge, 1.0, middle, n * (1.0 - big_k / 6.0 + big_k * big_k)};
}

// Single-biquad passes from the single-precision angle, without a floor.
RawStage single_pass(bool high_pass, float f, float q, float r) noexcept {
    const float angle = f * 6.2831855f / r;
    const double s = std::sin(static_cast<double>(angle));
    const double c = std::cos(static_cast<double>(angle));
    const double alpha = s / (2.0 * std::sqrt(static_cast<double>(q)));
    if (high_pass) {
        return {(1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
    }
    return {(1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

}  // namespace

Curve generate(InternalType type, const Parameters& parameters) {
    if (type > kLastInternalType) {
        throw std::invalid_argument("Unknown internal curve constructor");
    }
    const double f = parameters.frequency;
    const double q = parameters.q;
    const double r = parameters.rate;
    const BandEdges edges = bandEdges(parameters.frequency, parameters.q, parameters.rate);

    CurveWriter writer;
    if (type <= InternalType::low_cut_48db) {
        const int code = static_cast<int>(type);
        write_cut(writer, type >= InternalType::low_cut_6db, code % 4, f, r, parameters.q);
    } else {
        switch (type) {
        case InternalType::bell:
            writer.add(peak(r, f, q, forms::db_to_gain(parameters.gain_db)));
            break;
        case InternalType::high_shelf:
            writer.add(highShelf(r, f, q, forms::db_to_gain(parameters.gain_db)));
            break;
        case InternalType::low_shelf:
            writer.add(lowShelf(r, f, q, forms::db_to_gain(parameters.gain_db)));
            break;
        case InternalType::tilt:
            // Pivots around f: -gain at the bottom, +gain at the top.
            writer.add(lowShelf(r, f, q, forms::db_to_gain(-parameters.gain_db)));
            writer.add(highShelf(r, f, q, forms::db_to_gain(parameters.gain_db)));
            break;
        case InternalType::band_pass: writer.add(band_pass(r, f, q)); break;
        case InternalType::band_shelf: {
            // A plateau of gain_db between the edges: half of it raised at
            // the low edge twice, then taken back at the high edge twice.
            const float up = forms::db_to_gain(parameters.gain_db * 0.5f);
            const float down = forms::db_to_gain(-parameters.gain_db * 0.5f);
            writer.add(highShelf(r, edges.low, 0.841, up));
            writer.add(highShelf(r, edges.low, 0.841, up));
            writer.add(highShelf(r, edges.high, 0.841, down));
            writer.add(highShelf(r, edges.high, 0.841, down));
            break;
        }
        case InternalType::band_reject:
            // Two parallel paths (above the high edge, below the low edge)
            // whose magnitudes add, then a notch at f in series.
            for (const double k : kFourthOrder) {
                writer.add(forms::high_pass(r, edges.high, k));
                writer.add(forms::high_pass(r, edges.high, k));
            }
            writer.close_group();
            for (const double k : kFourthOrder) {
                writer.add(forms::low_pass(r, edges.low, k));
                writer.add(forms::low_pass(r, edges.low, k));
            }
            writer.close_group();
            writer.add(notch(r, f));
            return writer.curve();
        case InternalType::high_pass:
            writer.add(single_pass(true, parameters.frequency, parameters.q, parameters.rate));
            break;
        case InternalType::low_pass:
        default:
            writer.add(single_pass(false, parameters.frequency, parameters.q, parameters.rate));
            break;
        }
    }
    writer.close_group();
    return writer.curve();
}

}  // namespace veyra::kest::curves
