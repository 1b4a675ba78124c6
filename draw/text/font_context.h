#pragma once

#include <pango/pango.h>

#include <mutex>
#include <string>

namespace veyra::draw::detail {

// Locked access to the kit's one font map, built on first use. Pango font
// maps are not thread-safe, and a host may load the plug-in several times in
// one process and draw from more than one thread, so every piece of text work
// holds this for its duration. Keep it short-lived.
class FontAccess {
public:
    FontAccess();
    FontAccess(const FontAccess&) = delete;
    FontAccess& operator=(const FontAccess&) = delete;

    // Null only when not even a fallback map could be created.
    PangoFontMap* map() const noexcept { return map_; }
    bool bundled() const noexcept { return bundled_; }

    // Drops the current map; the next access builds one from the new place.
    static void setDirectory(const std::string& directory);

private:
    std::unique_lock<std::mutex> lock_;
    PangoFontMap* map_ = nullptr;
    bool bundled_ = false;
};

// The family of the bundled faces.
inline constexpr const char* kBundledFamily = "Open Sans";
inline constexpr const char* kFallbackFamily = "sans-serif";

// What the font map actually selects for a description: its family and
// weight (PangoWeight). Empty family when nothing can be loaded.
struct ResolvedFont {
    std::string family;
    int weight = 0;
};
ResolvedFont resolveFont(const PangoFontDescription* description);

}  // namespace veyra::draw::detail
