#pragma once

#include "tools/render/reduction_stats.h"
#include "tools/render/render_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veyra::render {

struct RenderReport {
    int sampleRate = 0;
    int channels = 0;
    std::uint64_t frames = 0;
    std::uint32_t latency = 0;
    double elapsedSeconds = 0;
    bool offline = false;
    std::string preset;  // "<name> (<path>)" when a preset was loaded
    ReductionStats reduction;
    std::vector<std::string> written;

    double audioSeconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
    double speed() const { return elapsedSeconds > 0 ? audioSeconds() / elapsedSeconds : 0; }
};

// Loads the plug-in through the host harness and renders as described by
// `options`. Throws RenderError with a one-line reason; on any error no
// output file is created or replaced.
RenderReport runRender(const RenderOptions& options, bool showProgress);

std::string formatSummary(const RenderReport& report);

}  // namespace veyra::render
