/*
 * Asks the file system, not the spelling of the paths, whether a render would write over a file it
 * reads, and throws at the first such pair.
 */
#include "tools/render/input_guard.h"

#include "tools/render/render_error.h"

#include <sys/stat.h>

namespace veyra::render {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // An empty path is an option left out, and a failed stat is often an output that does not
    // exist yet; neither can match an input.
    if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) {
        return false;
    }
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void checkOutputsSpareInputs(const RenderOptions& options) {
    // Holds references into `options`, so the tables copy no paths and must not outlive it.
    struct Named {
        const std::string& path;
        const char* role;
    };
    const Named reads[] = {{options.input, "input"}, {options.sidechain, "sidechain"}};
    const Named writes[] = {{options.output, "output"},
                            {options.stateOut, "state output"},
                            {options.presetOut, "preset output"},
                            {options.snapshot, "snapshot"},
                            {options.spectrogram, "spectrogram"}};
    for (const auto& written : writes) {
        for (const auto& read : reads) {
            if (sameFile(written.path, read.path)) {
                throw RenderError(std::string("the ") + written.role + " " + written.path + " is the " + read.role +
                                  " file; rendering would destroy it (choose another " + written.role + ")");
            }
        }
    }
}

}  // namespace veyra::render
