#pragma once

#include <string>

namespace veyra::draw {

// Where the kit looks for OpenSans-Regular.ttf, OpenSans-Bold.ttf and
// OpenSans-Light.ttf, in order: the directory set here (tests and tools),
// then <folder of the loaded module>/../Resources/fonts (the bundle), then
// the system sans-serif. Setting it takes effect for the next text drawn.
// Any thread; the kit serialises its text work behind one lock.
void setFontDirectory(const std::string& directory);

// Whether text is set in the bundled faces rather than the system fallback.
bool usingBundledFonts();

}  // namespace veyra::draw
