#pragma once

#include <cairo.h>

#include <string>

namespace veyra::render {

// Writes an image surface as PNG through a temporary file renamed into
// place, so a failure never leaves a partial picture. Throws RenderError.
void writePngAtomically(cairo_surface_t* surface, const std::string& path);

}  // namespace veyra::render
