#pragma once

#include <functional>
#include <string>

namespace veyra::render {

// A narrow component of a generated signal whose frequency is known at every
// moment, so that its level can be read off a spectrum frame by frame even
// while it drifts.
struct ResonanceTrack {
    std::string name;  // as the summary shows it, e.g. "420 Hz, drifting 12 %"
    // Centre in Hz on a channel at a time; 0 while the component is silent.
    std::function<double(int channel, double seconds)> frequency;
    // Harmonics the component carries (1: a pure peak). Every one of them is
    // kept out of the noise bed; only the first is measured.
    int partials = 1;
};

}  // namespace veyra::render
