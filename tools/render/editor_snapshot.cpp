/*
 * Paints the plug-in editor offscreen and keeps the picture after the editor is gone. The paint
 * step wraps a raw state and an optional spectrum packet in a read-only bridge, builds an editor
 * core on it and feeds the core a made-up clock until the display settles. The composed frame is
 * then copied into a surface the snapshot owns, which the PNG writer takes later. The font folder
 * is set before the core exists.
 */
#include "tools/render/editor_snapshot.h"

#include "draw/text/font_directory.h"
#include "editor/core/editor_core.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"
#include "shell/protocol/spectrum_packet.h"
#include "tools/harness/plugin_module.h"
#include "tools/render/png_file.h"
#include "tools/render/render_error.h"

#include <cstring>
#include <filesystem>

namespace veyra::render {

namespace {

using kest::kParameterCount;

// What the editor sees of a finished render: fixed values and one packet.
// A picture edits nothing, so every gesture is refused.
class SnapshotBridge final : public kest::EditorBridge {
public:
    SnapshotBridge(const kest::RawState& state, std::span<const std::uint8_t> packet) : raw_(state) {
        // Data-exchange blocks may be padded past the record.
        if (packet.size() >= sizeof(kest::SpectrumPacket)) {
            // Copying exactly the record's size drops any padding and asks no alignment of the
            // incoming bytes. A shorter packet is ignored whole, and the editor is then told there
            // is no spectrum.
            std::memcpy(&packet_, packet.data(), sizeof packet_);
            havePacket_ = true;
        }
    }

    // Owner counting does nothing because the bridge lives on the stack of paint(), not on the
    // heap.
    void retainOwner() override {}
    void releaseOwner() override {}
    float getRaw(std::size_t index) const override { return index < kParameterCount ? raw_[index] : 0.0f; }
    double getNormalized(std::size_t index) const override {
        // Stays 0.0 for an index out of range.
        double n = 0.0;
        if (index < kParameterCount) kest::raw_to_normalized(index, raw_[index], n);
        return n;
    }
    std::wstring displayValue(std::size_t index) const override {
        if (index >= kParameterCount) return {};
        // The stereo mode is a raw float, so it becomes a flag at 0.5: 0.49 gives false, 0.5 gives
        // true.
        return kest::format_native_value(index, raw_[index], raw_[kest::param::kStereoMode] >= 0.5f);
    }
    bool beginGesture(std::size_t) override { return false; }
    bool editNormalized(std::size_t, double) override { return false; }
    bool editRaw(std::size_t, float) override { return false; }
    bool endGesture(std::size_t) override { return false; }
    bool readSpectrumSnapshot(kest::SpectrumPacket& out) const override {
        // Without a packet, `out` is left untouched and the caller has only the return value to go
        // by.
        if (havePacket_) out = packet_;
        return havePacket_;
    }

private:
    kest::RawState raw_;
    kest::SpectrumPacket packet_{};
    bool havePacket_ = false;
};

}  // namespace

std::string bundleFontFolder(const std::string& plugin) {
    namespace fs = std::filesystem;
    const fs::path binary = harness::PluginModule::binaryPath(plugin);
    // Works on the text of the path alone: X.vst3/Contents/arch/X.so gives
    // X.vst3/Contents/Resources/fonts, whether or not that folder exists.
    return (binary.parent_path() / ".." / "Resources" / "fonts").lexically_normal().string();
}

EditorSnapshot EditorSnapshot::paint(const kest::RawState& state, std::span<const std::uint8_t> packet, int scale,
                                     const std::string& fontFolder) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception; the font
    // directory then stays as it was.
    if (!fontFolder.empty() && std::filesystem::is_directory(fontFolder, ec)) draw::setFontDirectory(fontFolder);

    // Declared before the core, so it is destroyed after it and outlasts the core's use of it.
    SnapshotBridge bridge(state, packet);
    kest::EditorCore core(bridge);
    core.setViewSize(1000, 614);
    // Two seconds of ticks: the display eases into the packet and stays.
    constexpr std::int64_t kTick = 1'000'000'000 / 60;
    // Simulated time, with no waiting: a tick is 16,666,666 ns, so the last poll is at
    // 1,999,999,920 ns.
    for (std::int64_t tick = 1; tick <= 120; ++tick) core.pollAt(tick * kTick);

    cairo_surface_t* frame = core.composeFrame(static_cast<double>(scale));
    if (frame == nullptr) throw RenderError("the editor could not be painted");
    // The frame belongs to the editor; the picture outlives it.
    const int width = cairo_image_surface_get_width(frame);
    const int height = cairo_image_surface_get_height(frame);
    EditorSnapshot snapshot;
    snapshot.surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* context = cairo_create(snapshot.surface_.get());
    // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(context, frame, 0, 0);
    cairo_paint(context);
    // Cairo errors stick to the context, so one check covers every step since cairo_create; it
    // must come before the context is destroyed.
    const cairo_status_t status = cairo_status(context);
    cairo_destroy(context);
    if (status != CAIRO_STATUS_SUCCESS) throw RenderError("the editor could not be painted");
    cairo_surface_flush(snapshot.surface_.get());
    return snapshot;
}

int EditorSnapshot::width() const { return cairo_image_surface_get_width(surface_.get()); }

int EditorSnapshot::height() const { return cairo_image_surface_get_height(surface_.get()); }

void EditorSnapshot::write(const std::string& path) const { writePngAtomically(surface_.get(), path); }

}  // namespace veyra::render
