#pragma once

#include "tools/render/audio_data.h"
#include "tools/render/resonance_track.h"

#include <cstddef>
#include <string>
#include <vector>

namespace veyra::render {

// Level of one known component before and after processing, in dBFS (a
// full-scale sine reads 0): the mean square of the spectrum in a narrow band
// that follows the component's centre from frame to frame, over the frames
// where it sounds and no other component comes near. The band holds the bed
// under the peak too, so a peak cut down into the bed reads as the bed's
// level there: what a listener is left with at that frequency.
struct ResonanceLevel {
    std::string name;
    double beforeDb = 0;
    double afterDb = 0;
    std::size_t frames = 0;  // frames × channels measured; 0: never clear of the others

    double changeDb() const { return afterDb - beforeDb; }
};

// The same for the noise bed: every bin from 20 Hz up to 20 kHz (or the
// Nyquist frequency) that lies well away from every component and its
// harmonics, summed as one broadband level, in the frames where no
// component switches on or off (its onset would splash across the bed).
struct ResonanceMeasurement {
    std::vector<ResonanceLevel> resonances;  // in the order of the tracks
    double bedBeforeDb = 0;
    double bedAfterDb = 0;

    double bedChangeDb() const { return bedAfterDb - bedBeforeDb; }
};

// `before` and `after` must be aligned recordings of one rate, channel count
// and length (the renderer removes the latency); throws std::invalid_argument
// otherwise. Levels of silence read as -200 dB.
ResonanceMeasurement measureResonances(const AudioData& before, const AudioData& after,
                                       const std::vector<ResonanceTrack>& tracks);

}  // namespace veyra::render
