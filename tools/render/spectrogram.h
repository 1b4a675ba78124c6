#pragma once

#include "tools/render/audio_data.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veyra::render {

// One recording in the picture, under its own title, with an optional note
// at the right of the title line; the audio is not owned.
struct SpectrogramPanel {
    std::string title;
    const AudioData* audio = nullptr;
    std::string note;
};

// The colour scale: `topDb` (dBFS against a full-scale sine's peak) is the
// brightest colour, `topDb - rangeDb` and below the darkest.
struct SpectrogramScale {
    double topDb = 0;
    double rangeDb = 80;
};

struct SpectrogramOptions {
    std::string heading;
    // Without one, the top is the loudest level drawn rounded up to 10 dB
    // (-60 dB at the lowest) and the range 70 dB.
    std::optional<SpectrogramScale> scale;
    int pixelScale = 1;  // device pixels per unit: 1 or 2
    // The folder with the bundled faces, when it exists.
    std::string fontFolder;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The colour of a level `fraction` of the way up the scale (0 darkest,
// 1 brightest): dark indigo through crimson and orange to pale yellow, its
// lightness rising all the way so that louder always reads brighter, in print
// and for colour-blind eyes alike.
Rgb spectrogramColour(double fraction);

// Where things are, in units (device pixels at pixel scale 1).
struct SpectrogramLayout {
    struct Plot {
        double x = 0, y = 0, width = 0, height = 0;
    };
    double width = 0;
    double height = 0;
    std::vector<Plot> plots;  // one per panel, top to bottom
    Plot legend;              // the colour bar
    double lowHz = 20;
    double highHz = 20000;
    double seconds = 0;

    // Frequencies on a log axis, low at the bottom; time from the left.
    double yOf(std::size_t panel, double hz) const;
    double xOf(std::size_t panel, double seconds) const;
};

// Spectrograms of several recordings stacked on one time axis, with a log
// frequency axis in Hz, a shared dB colour scale and its legend, painted with
// Cairo and the bundled faces. Each pixel shows the loudest bin it covers
// (so a narrow peak keeps its level at any picture height), averaged over
// the frames its column covers.
class SpectrogramPicture {
public:
    // Throws RenderError when there is nothing to show or it cannot paint.
    static SpectrogramPicture paint(const std::vector<SpectrogramPanel>& panels, const SpectrogramOptions& options);

    const SpectrogramLayout& layout() const { return layout_; }
    const SpectrogramScale& scale() const { return scale_; }
    cairo_surface_t* surface() const { return surface_.get(); }
    // Writes the PNG atomically. Throws RenderError.
    void write(const std::string& path) const;

private:
    struct Release {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, Release> surface_;
    SpectrogramLayout layout_;
    SpectrogramScale scale_;
};

}  // namespace veyra::render
