#pragma once

#include "tools/render/render_options.h"

#include <string>

namespace veyra::render {

// True when both paths name one existing file, whichever symbolic or hard
// links lead there (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Refuses, with a RenderError, any file the render would write that is one
// of the audio files it reads: the output replaces its target when the
// render is done, so the input would be lost.
void checkOutputsSpareInputs(const RenderOptions& options);

}  // namespace veyra::render
