#pragma once

#include "tools/render/audio_data.h"

namespace veyra::render {

// The built-in demo: stereo noise carrying resonant peaks that drift in
// frequency, plus a harsh tone in bursts: material whose resonances a
// suppressor should find. Deterministic (fixed seed); peak about -3 dBFS.
AudioData makeDemoSignal(int sampleRate = 48000, double seconds = 6.0);

}  // namespace veyra::render
