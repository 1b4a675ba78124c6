#include "tools/render/resonance_measurement.h"

#include "tools/render/short_time_spectrum.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veyra::render {

namespace {

// Half the Hann main lobe plus one bin: the whole of a steady peak.
constexpr double kBandBins = 3.0;
// The bed keeps further away, clear of a resonance's skirts and the
// window's leakage as well: the larger of this many bins (leakage 67 dB
// down) and a sixth of an octave.
constexpr double kBedGuardBins = 10.0;
constexpr double kBedGuardFraction = 0.12;
constexpr double kBedLowHz = 20.0;
constexpr double kBedHighHz = 20000.0;
// Where the centre is looked up across a frame: drift within 43 ms is slow
// enough that the extremes fall on these.
constexpr int kFrameSamples = 5;

double levelDb(double meanSquare) { return 10.0 * std::log10(std::max(2.0 * meanSquare, 1e-20)); }

struct Span {
    double low = 0;
    double high = 0;
    bool overlaps(const Span& other) const { return low <= other.high && other.low <= high; }
};

// One component in one frame of one channel: the range of its centre, and
// whether it sounds for the whole frame or only part of it.
struct Presence {
    double low = 0;
    double high = 0;
    bool whole = false;
    bool any = false;
};

Presence presence(const ResonanceTrack& track, int channel, double start, double length) {
    Presence p;
    p.whole = true;
    for (int i = 0; i < kFrameSamples; ++i) {
        const double hz = track.frequency(channel, start + length * i / (kFrameSamples - 1));
        if (hz > 0) {
            p.low = p.any ? std::min(p.low, hz) : hz;
            p.high = p.any ? std::max(p.high, hz) : hz;
            p.any = true;
        } else {
            p.whole = false;
        }
    }
    return p;
}

struct Sums {
    double before = 0;
    double after = 0;
    std::size_t count = 0;
};

}  // namespace

ResonanceMeasurement measureResonances(const AudioData& before, const AudioData& after,
                                       const std::vector<ResonanceTrack>& tracks) {
    if (before.sampleRate != after.sampleRate || before.channelCount() != after.channelCount() ||
        before.frames() != after.frames()) {
        throw std::invalid_argument("measuring resonances needs two aligned recordings of one format");
    }
    const std::size_t size = ShortTimeSpectrum::sizeForRate(before.sampleRate);
    const auto dry = ShortTimeSpectrum::analyse(before, size, size / 4);
    const auto wet = ShortTimeSpectrum::analyse(after, size, size / 4);
    const double binHz = dry.binHz();
    const double nyquist = before.sampleRate / 2.0;
    const double lastBin = static_cast<double>(dry.bins() - 1);
    // The bins whose centres lie in [low, high].
    const auto first = [&](double hz) { return static_cast<std::size_t>(std::clamp(std::ceil(hz / binHz), 0.0, lastBin)); };
    const auto last = [&](double hz) { return static_cast<std::size_t>(std::clamp(std::floor(hz / binHz), 0.0, lastBin)); };

    std::vector<Sums> levels(tracks.size());
    Sums bed;
    std::vector<Presence> present(tracks.size());
    std::vector<char> excluded(dry.bins());

    for (int c = 0; c < dry.channels(); ++c) {
        for (std::size_t j = 0; j < dry.frames(); ++j) {
            // A frame cut off by the end of the recording smears every peak
            // in it across the whole spectrum.
            if ((j * dry.hop() + size) > before.frames()) break;
            bool switching = false;
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                present[t] = presence(tracks[t], c, dry.frameStartSeconds(j), dry.frameSeconds());
                switching = switching || (present[t].any && !present[t].whole);
            }
            const float* p = dry.frame(c, j);
            const float* q = wet.frame(c, j);
            const auto sumBand = [&](Span band, Sums& into) {
                for (std::size_t k = first(band.low); k <= last(band.high); ++k) {
                    into.before += p[k];
                    into.after += q[k];
                }
            };

            for (std::size_t t = 0; t < tracks.size(); ++t) {
                if (!present[t].whole) continue;
                const Span band{present[t].low - kBandBins * binHz, present[t].high + kBandBins * binHz};
                bool clear = band.high < nyquist;
                for (std::size_t u = 0; u < tracks.size() && clear; ++u) {
                    if (!present[u].any) continue;
                    for (int h = 1; h <= tracks[u].partials && clear; ++h) {
                        if (u == t && h == 1) continue;
                        const Span other{h * present[u].low - kBandBins * binHz, h * present[u].high + kBandBins * binHz};
                        clear = !band.overlaps(other);
                    }
                }
                if (!clear) continue;
                Sums frame;
                sumBand(band, frame);
                levels[t].before += frame.before;
                levels[t].after += frame.after;
                ++levels[t].count;
            }

            // So does a component switching on or off inside the frame.
            if (switching) continue;
            std::fill(excluded.begin(), excluded.end(), 0);
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                if (!present[t].any) continue;
                for (int h = 1; h <= tracks[t].partials; ++h) {
                    const double low = h * present[t].low;
                    const double high = h * present[t].high;
                    const double guard = std::max(kBedGuardBins * binHz, kBedGuardFraction * high);
                    if (low - guard > nyquist) break;
                    for (std::size_t k = first(low - guard); k <= last(high + guard); ++k) excluded[k] = 1;
                }
            }
            for (std::size_t k = std::max<std::size_t>(first(kBedLowHz), 1); k <= last(kBedHighHz); ++k) {
                if (excluded[k]) continue;
                bed.before += p[k];
                bed.after += q[k];
            }
            ++bed.count;
        }
    }

    ResonanceMeasurement result;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        ResonanceLevel level;
        level.name = tracks[t].name;
        level.frames = levels[t].count;
        const double n = std::max<double>(1.0, static_cast<double>(levels[t].count));
        level.beforeDb = levelDb(dry.bandMeanSquare() * levels[t].before / n);
        level.afterDb = levelDb(dry.bandMeanSquare() * levels[t].after / n);
        result.resonances.push_back(std::move(level));
    }
    const double n = std::max<double>(1.0, static_cast<double>(bed.count));
    result.bedBeforeDb = levelDb(dry.bandMeanSquare() * bed.before / n);
    result.bedAfterDb = levelDb(dry.bandMeanSquare() * bed.after / n);
    return result;
}

}  // namespace veyra::render
