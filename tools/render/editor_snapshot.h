#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "params/raw_state.h"

namespace veyra::render {

inline constexpr const char* kDemoEditorName = "veyra-demo-editor.png";

// The editor as it would open on the state a render ended with: painted
// offscreen through the editor's own code (no window, no host) with the
// newest display packet the controller received, its gain reduction settled.
class EditorSnapshot {
public:
    // `packet` holds the packet's bytes, or nothing; `scale` is pixels per
    // design unit (1: 1000 x 614, 2: 2000 x 1228); `fontFolder`, when it
    // names a folder, is where the plug-in's faces are. Throws RenderError.
    static EditorSnapshot paint(const kest::RawState& state, std::span<const std::uint8_t> packet, int scale,
                                const std::string& fontFolder);

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_.get(); }
    // Writes the PNG atomically. Throws RenderError.
    void write(const std::string& path) const;

private:
    struct Release {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Release> surface_;
};

// The bundle's font folder for a plug-in path (bundle or .so).
std::string bundleFontFolder(const std::string& plugin);

}  // namespace veyra::render
