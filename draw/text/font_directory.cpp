/*
 * Forwards to FontAccess, which guards the shared font state.
 */
#include "draw/text/font_directory.h"

#include "draw/text/font_context.h"

namespace veyra::draw {

void setFontDirectory(const std::string& directory) {
    detail::FontAccess::setDirectory(directory);
}

// Builds the font map if there is none; must not be called while this thread holds a FontAccess.
bool usingBundledFonts() {
    return detail::FontAccess().bundled();
}

}  // namespace veyra::draw
