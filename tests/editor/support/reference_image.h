#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>

namespace veyra::kest::testing {

// Whole pictures of the editor against images committed with the tests.
//
// Two pixels match when no channel is off by more than 24 (alpha only where
// both images have one). A pixel counts as differing only when it matches
// none of the other image's pixels around it (3 x 3) and the other image's
// pixel matches none of its own around it either: glyphs that a font
// rasteriser change moves by up to a pixel still match, while a stroke that
// is missing, added or recoloured does not. An image fails when any 32 x 32
// block holds more than 24 differing pixels or the whole image more than one
// in ten thousand.
struct ReferenceImages {
    std::filesystem::path references;  // <name>.png, committed
    std::filesystem::path failures;    // what a failure leaves behind
};

// VEYRA_UPDATE_REFERENCES=1: the look changed on purpose, so the images are
// rewritten instead of compared.
bool updatingReferences();

// Compares `image` with <references>/<name>.png and reports a mismatch as a
// test failure, leaving <failures>/<name>.png (the image) and
// <failures>/<name>.diff.png (differing pixels in red over the reference,
// faded). When updating, writes the reference instead.
void expectMatchesReference(cairo_surface_t* image, const std::string& name, const ReferenceImages& folders);

}  // namespace veyra::kest::testing
