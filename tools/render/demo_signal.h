#pragma once

#include "tools/render/audio_data.h"
#include "tools/render/resonance_track.h"

#include <string>
#include <vector>

namespace veyra::render {

// The built-in demo: stereo noise carrying resonant peaks that drift in
// frequency, plus a harsh tone in bursts: material whose resonances a
// suppressor should find. Deterministic (fixed seed); peak about -3 dBFS.
AudioData makeDemoSignal(int sampleRate = 48000, double seconds = 6.0);

// Where the demo's resonances and its harsh tone are at every moment, on
// either channel: the four drifting peaks, then the tone.
std::vector<ResonanceTrack> demoResonances();

// What the material holds, in one line.
std::string demoDescription();

}  // namespace veyra::render
