// Whole frames with every widget of a state drawn, at 1000 x 614 and
// 2000 x 1228 pixels: the main panel alone, with a band's node panel, with
// the stereo popup, and with the band's open curve-type list, each with warm
// knob bitmaps (the usual frame) and with every standard knob redrawn into
// its bitmap (all knob values moving at once, as under automation). The
// widget passes alone, over a plain surface, show their share of a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draw/text/font_directory.h"
#include "editor/core/editor_core.h"
#include "editor/widgets/knob_image_cache.h"
#include "editor/widgets/widget_drawing.h"
#include "editor/widgets/widget_layout.h"
#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/value_text.h"
#include "shell/controller/editor_bridge.h"
#include "shell/protocol/spectrum_packet.h"

namespace {

using namespace veyra::kest;

// Factory settings, real value texts and one steady stereo packet.
class BenchBridge : public EditorBridge {
public:
    BenchBridge() {
        std::memcpy(raw_, factory_raw_state(), sizeof raw_);
        packet_.flags = SpectrumPacket::kDisplayValid;
        packet_.binCount = kDisplayBins;
        packet_.channelCount = 2;
        packet_.sampleRate = 48000.0;
        packet_.sequence = 1;
        for (std::size_t i = 0; i < kDisplayBins; ++i) {
            packet_.frequency[i] = static_cast<float>(24000.0 * static_cast<double>(i) / kDisplayBins);
            // Adding 1 Hz keeps the logarithm finite at bin 0, so every bin can be filled in one
            // loop. The result is a single 2 dB bump near 2400 Hz, the same in both channels,
            // falling to 2/e, about 0.74 dB, at 0.1 in log frequency from its centre.
            const double d = (std::log(packet_.frequency[i] + 1.0) - std::log(2400.0)) / 0.1;
            packet_.reductionDb[0][i] = packet_.reductionDb[1][i] = static_cast<float>(2.0 * std::exp(-d * d));
        }
    }
    // The index is not checked, so callers must keep it below kParameterCount; the getters do
    // check and fall back to zero or empty text.
    void set(std::size_t index, float value) { raw_[index] = value; }

    void retainOwner() override {}
    void releaseOwner() override {}
    float getRaw(std::size_t index) const override { return index < kParameterCount ? raw_[index] : 0.0f; }
    double getNormalized(std::size_t index) const override {
        // The zero is the answer for an index out of range, where no conversion is tried.
        double n = 0.0;
        if (index < kParameterCount) raw_to_normalized(index, raw_[index], n);
        return n;
    }
    std::wstring displayValue(std::size_t index) const override {
        return index < kParameterCount ? format_native_value(index, raw_[index], raw_[param::kStereoMode] >= 0.5f)
                                       : std::wstring();
    }
    bool beginGesture(std::size_t) override { return true; }
    bool editNormalized(std::size_t, double) override { return true; }
    // Unlike editNormalized, which accepts a value and drops it, this edit is stored and shows up
    // in the next getRaw, getNormalized and displayValue.
    bool editRaw(std::size_t index, float value) override {
        set(index, value);
        return true;
    }
    bool endGesture(std::size_t) override { return true; }
    bool readSpectrumSnapshot(SpectrumPacket& out) const override {
        out = packet_;
        return true;
    }

private:
    float raw_[kParameterCount];
    SpectrumPacket packet_{};
};

enum class Scene { mainPanel, nodePanel, stereoPopup, openList };

// Rebuilds the list first, because which widgets exist depends on the core's present state. The
// match is returned by value, so the caller holds no reference into a list that its next action
// may rebuild. Without a match the result is a default Widget, which enter passes on as it is.
Widget find(EditorCore& core, WidgetKind kind, const wchar_t* label) {
    core.buildWidgets();
    for (const Widget& w : core.widgets())
        if (w.kind == kind && w.label == label) return w;
    return {};
}

void enter(EditorCore& core, Scene scene) {
    switch (scene) {
    case Scene::mainPanel: break;
    case Scene::nodePanel: core.selectNode(2); break;
    case Scene::stereoPopup: core.activate(find(core, WidgetKind::PanelTab, L"STEREO")); break;
    case Scene::openList:
        // The node is selected before the search, since find looks through the list built after
        // the selection and the dropdown belongs to the band's panel.
        core.selectNode(2);
        core.dropdown(find(core, WidgetKind::Dropdown, L"Curve type"));
        break;
    }
}

// Brings the core into the wanted scene, composes one untimed frame to warm the caches, then times
// composeFrame alone or together with the knob updates. The core is polled once before the loop
// and not again, so the display packet stays the same throughout.
void frames(benchmark::State& state, Scene scene, bool moveKnobs) {
    veyra::draw::setFontDirectory(VEYRA_FONT_DIR);
    const double scale = static_cast<double>(state.range(0));
    BenchBridge bridge;
    EditorCore core(bridge);
    core.setViewSize(1000, 614);
    core.pollAt(16'666'667);
    enter(core, scene);
    if (core.composeFrame(scale) == nullptr) {
        state.SkipWithError("no frame");
        return;
    }
    const std::size_t knobs[] = {param::kDepth,   param::kSharpness, param::kSelectivity, param::kAttack,
                                 param::kRelease, param::kMix,       param::kTrim};
    // Taken after the warming frame, so the redraws that frame needed are left out of the counter
    // below.
    const std::size_t before = core.knobCaches().redraws();
    double n = 0.2;
    for (auto _ : state) {
        if (moveKnobs) {
            // Runs from 0.21 in steps of 0.01 until it passes 0.8, then starts again at 0.2. The
            // position differs from the previous frame's each time, so a bitmap drawn for the last
            // frame does not fit this one.
            n = n > 0.8 ? 0.2 : n + 0.01;
            for (const std::size_t p : knobs) {
                float raw = 0.0f;
                // A position that cannot be converted leaves that knob at its former value.
                if (normalized_to_raw(p, n, raw)) bridge.set(p, raw);
            }
        }
        benchmark::DoNotOptimize(core.composeFrame(scale));
    }
    // An average over the timed frames: 7 redraws before the loop and 7007 after 1000 iterations
    // give 7 per frame. In the scenes at rest a figure above zero means that knob bitmaps were
    // redrawn inside timed frames.
    state.counters["knob redraws/frame"] = benchmark::Counter(
        static_cast<double>(core.knobCaches().redraws() - before) / static_cast<double>(state.iterations()));
}

// Only the widget passes of the main panel, with warm knob bitmaps.
void BM_WidgetPassesOnly(benchmark::State& state) {
    veyra::draw::setFontDirectory(VEYRA_FONT_DIR);
    const int scale = static_cast<int>(state.range(0));
    BenchBridge bridge;
    EditorCore core(bridge);
    LayoutState layout;
    // The core serves only to supply the node positions; no frame is composed with it here.
    for (int node = 0; node < 6; ++node) layout.nodeCentres[node] = core.nodePosition(node);
    // Lives outside the loop so that bitmaps drawn in the first iteration are there for the later
    // ones.
    KnobImageCaches knobs;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000 * scale, 614 * scale);
    std::vector<Widget> widgets;
    const WidgetPaintState paintState{.bridge = bridge, .knobs = knobs, .pixelScale = double(scale), .layout = layout};
    for (auto _ : state) {
        cairo_t* context = cairo_create(surface);
        {
            // The inner scope ends the Graphics object before cairo_destroy gives up the context
            // it draws on.
            Gdiplus::Graphics g(context);
            g.SetAntiAlias(true);
            // Widgets are laid out in 1000 x 614 units at either scale; the transform spreads them
            // over the 2000 x 1228 pixels when the scale is 2.
            g.ScaleTransform(static_cast<float>(scale), static_cast<float>(scale));
            // Building the list is part of the measured time, along with painting it.
            buildWidgetList(bridge, layout, widgets);
            paintWidgetPasses(g, widgets, paintState);
        }
        cairo_destroy(context);
    }
    // The surface is created once and shared by all iterations, so it is released only after the
    // last context is gone.
    cairo_surface_destroy(surface);
}

void BM_WidgetsMainPanel(benchmark::State& s) { frames(s, Scene::mainPanel, false); }
void BM_WidgetsNodePanel(benchmark::State& s) { frames(s, Scene::nodePanel, false); }
void BM_WidgetsStereoPopup(benchmark::State& s) { frames(s, Scene::stereoPopup, false); }
void BM_WidgetsOpenList(benchmark::State& s) { frames(s, Scene::openList, false); }
void BM_WidgetsMainPanelKnobsMoving(benchmark::State& s) { frames(s, Scene::mainPanel, true); }

BENCHMARK(BM_WidgetsMainPanel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetsNodePanel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetsStereoPopup)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetsOpenList)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetsMainPanelKnobsMoving)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetPassesOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
