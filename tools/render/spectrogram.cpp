/*
 * Paints recordings as stacked spectrogram panels with a shared time axis, frequency axis and
 * colour scale, and hands the picture over for writing as a PNG. Data runs from audio through
 * panelLevels, which gives one dBFS value per device pixel, to spectrogramColour, which turns a
 * value's place in the scale into a colour. The layout is fixed before levels are computed, since
 * it sets which times and frequencies a pixel covers, and the levels of all panels are computed
 * before painting, since the automatic scale depends on the loudest of them. Axes, labels and the
 * colour bar are drawn over the finished heat maps.
 */
#include "tools/render/spectrogram.h"

#include "draw/gdiplus/graphics.h"
#include "draw/text/font_directory.h"
#include "tools/render/png_file.h"
#include "tools/render/render_error.h"
#include "tools/render/short_time_spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <limits>

namespace veyra::render {

namespace {

// Units of the layout; the picture is this wide at pixel scale 1.
constexpr double kWidth = 1100;
constexpr double kLeft = 70;          // frequency labels
constexpr double kRight = 92;         // the colour bar and its labels
constexpr double kHeadingHeight = 40;
constexpr double kTitleHeight = 24;   // above each plot
constexpr double kPlotHeight = 220;
constexpr double kPlotGap = 14;
constexpr double kBottom = 46;        // time labels and caption
constexpr double kLegendGap = 22;
constexpr double kLegendWidth = 14;
// Levels this far below the loudest stay black unless a scale is given.
constexpr double kDefaultRangeDb = 70;
// The automatic top never sinks below this, so silence reads dark rather
// than filling the scale.
constexpr double kLowestTopDb = -60;
// Frames per pixel column at most; longer recordings spread their frames.
constexpr std::size_t kFramesPerColumn = 3;

const Gdiplus::Color kBackground(21, 23, 28);
const Gdiplus::Color kFrame(70, 76, 88);
const Gdiplus::Color kText(223, 227, 234);
const Gdiplus::Color kDimText(154, 163, 178);
// The leading 36 is the alpha, so the heat map shows through the lines.
const Gdiplus::Color kGrid(36, 255, 255, 255);

// Anchors of the colour scale, evenly spaced from 0 to 1; lightness rises
// monotonically along them.
constexpr Rgb kAnchors[] = {
    {4, 4, 14},     {30, 17, 70},   {74, 22, 116},  {124, 34, 120}, {176, 52, 104},
    {220, 84, 76},  {245, 132, 48}, {252, 190, 64}, {252, 240, 170},
};

struct Tick {
    double hz;
    const wchar_t* label;
};
// Ticks outside the layout's range are skipped when drawing: with a 32 kHz recording the axis ends
// at 16 kHz and the 20 kHz tick drops out.
constexpr Tick kFrequencyTicks[] = {
    {20, L"20 Hz"},   {50, L"50 Hz"},   {100, L"100 Hz"}, {200, L"200 Hz"}, {500, L"500 Hz"},
    {1000, L"1 kHz"}, {2000, L"2 kHz"}, {5000, L"5 kHz"}, {10000, L"10 kHz"}, {20000, L"20 kHz"},
};

// UTF-8 to wide text; a byte that starts no valid sequence shows as U+FFFD,
// so any file name can be a title.
std::wstring widen(const std::string& text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot lead. For C3 A9, extra is 1 and code starts as 3; the loop then makes (3 << 6) |
        // 0x29 = 0xE9, an e with acute accent.
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // A sequence cut off by the end of the text is invalid, which also keeps the loop from
        // reading past the end.
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (valid) {
            wide += static_cast<wchar_t>(code);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            wide += L'\uFFFD';
            // Only the one byte is skipped, so that the bytes after it are tried again as leads
            // and a valid character behind a broken one survives.
            ++i;
        }
    }
    return wide;
}

// A step of 1, 2 or 5 times a power of ten that puts at most `most` ticks
// across `span`.
double niceStep(double span, int most) {
    // For a span of 7.3 and at most 12 ticks, raw is 0.61 and power 0.1; 0.1, 0.2 and 0.5 are too
    // small, so the step is 1. The span must be positive, as the logarithm needs it and the tick
    // loops advance by the result.
    const double raw = span / std::max(most, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) return m * power;
    }
    // Reached only if rounding leaves ten times the power a hair below raw.
    return 10.0 * power;
}

// As many decimals as the step needs: 0.05 s steps read 0.05, 0.10, ...
std::wstring number(double value, double step) {
    // A step of 0.05 gives 1.30, rounded up to 2 decimals. The 1e-9 keeps a rounding error at an
    // exact power of ten, such as 0.01, from adding a decimal.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    wchar_t text[32];
    // A tick that should be zero may arrive as a tiny remainder of repeated addition or as
    // negative zero; it is replaced so that no label reads "-0".
    std::swprintf(text, 32, L"%.*f", decimals, std::fabs(value) < step / 2 ? 0.0 : value);
    return text;
}

// dBFS levels of one panel's plot, one per device pixel, row by row from the
// top; NaN where the recording has ended.
std::vector<float> panelLevels(const AudioData& audio, const SpectrogramLayout& layout, int columns, int rows) {
    const std::size_t size = ShortTimeSpectrum::sizeForRate(audio.sampleRate);
    const std::size_t hop = hopForLength(audio.frames(), size, kFramesPerColumn * static_cast<std::size_t>(columns));
    const auto stft = ShortTimeSpectrum::analyse(audio, size, hop);
    const std::size_t bins = stft.bins();
    const double binHz = stft.binHz();
    const double rate = audio.sampleRate;

    // Each row takes the loudest bin whose centre it covers; rows narrower
    // than a bin read between the two nearest bins.
    struct RowSource {
        std::size_t first = 0, last = 0;  // bins, inclusive; last < first: interpolate
        std::size_t below = 0;
        double fraction = 0;
    };
    std::vector<RowSource> sources(static_cast<std::size_t>(rows));
    // Below 1, so that raising it to r / rows walks from highHz at the top edge to lowHz at the
    // bottom in equal musical intervals, matching yOf.
    const double ratio = layout.lowHz / layout.highHz;
    for (int r = 0; r < rows; ++r) {
        const double top = layout.highHz * std::pow(ratio, static_cast<double>(r) / rows);
        const double bottom = layout.highHz * std::pow(ratio, static_cast<double>(r + 1) / rows);
        RowSource& s = sources[static_cast<std::size_t>(r)];
        // A row covers bottom up to but not including top, so neighbouring rows never share a bin.
        // Edges at 42.3 and 43.6 bins give first = last = 43; edges at 10.2 and 10.5 hold no bin
        // centre and give first 11, last 10, which selects interpolation.
        s.first = static_cast<std::size_t>(std::ceil(bottom / binHz));
        // top is above zero, so the rounded value is at least 1 and the unsigned subtraction
        // cannot wrap.
        s.last = static_cast<std::size_t>(std::ceil(top / binHz)) - 1;
        s.last = std::min(s.last, bins - 1);
        const double centre = layout.highHz * std::pow(ratio, (r + 0.5) / rows) / binHz;
        // Stops one short of the last bin because the interpolation also reads below + 1.
        s.below = std::min(static_cast<std::size_t>(centre), bins - 2);
        s.fraction = std::clamp(centre - static_cast<double>(s.below), 0.0, 1.0);
    }

    std::vector<float> levels(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows),
                              std::numeric_limits<float>::quiet_NaN());
    std::vector<double> column(bins);
    const double half = static_cast<double>(size) / 2.0;
    for (int x = 0; x < columns; ++x) {
        const double from = layout.seconds * x / columns;
        const double to = layout.seconds * (x + 1) / columns;
        // Columns from here on keep their NaN, which the painter shows as background; this happens
        // to a panel shorter than the longest one.
        if (from >= stft.durationSeconds() || stft.frames() == 0) break;
        // Frames whose centres fall in the column; else the nearest one.
        const double firstExact = (from * rate - half) / static_cast<double>(hop);
        const double lastExact = (to * rate - half) / static_cast<double>(hop);
        auto first = static_cast<long>(std::ceil(firstExact));
        auto last = static_cast<long>(std::ceil(lastExact)) - 1;
        const long maxFrame = static_cast<long>(stft.frames()) - 1;
        first = std::clamp(first, 0L, maxFrame);
        // last is not raised to 0, so a column before the first frame's centre ends up with last <
        // first and falls to the nearest-frame case.
        last = std::min(last, maxFrame);
        if (last < first) {
            first = last = std::clamp(std::lround((firstExact + lastExact) / 2.0), 0L, maxFrame);
        }
        std::fill(column.begin(), column.end(), 0.0);
        for (long j = first; j <= last; ++j) {
            for (int c = 0; c < stft.channels(); ++c) {
                const float* p = stft.frame(c, static_cast<std::size_t>(j));
                for (std::size_t k = 0; k < bins; ++k) column[k] += p[k];
            }
        }
        // The column holds a sum over frames and channels, so this also makes it a mean power: a
        // sine present in just one of two channels reads 3 dB lower than in both.
        const double scale = stft.sinePeak() / static_cast<double>((last - first + 1) * stft.channels());
        for (int r = 0; r < rows; ++r) {
            const RowSource& s = sources[static_cast<std::size_t>(r)];
            double power = 0;
            if (s.last >= s.first && s.first < bins) {
                for (std::size_t k = s.first; k <= s.last; ++k) power = std::max(power, column[k]);
            } else {
                power = column[s.below] * (1.0 - s.fraction) + column[s.below + 1] * s.fraction;
            }
            // The floor of 1e-20 makes silence a finite -200 dB, which keeps it distinct from the
            // NaN of an ended recording.
            levels[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] =
                static_cast<float>(10.0 * std::log10(std::max(power * scale, 1e-20)));
        }
    }
    return levels;
}

// Stacks the plots downwards and lets the legend span them all. One panel puts its plot at y = 64
// and makes the picture 330 units high; a second has its plot at 322 and brings the height to 588.
// There must be at least one panel, since front() and back() are read; paint checks that first.
SpectrogramLayout makeLayout(std::size_t panels, double lowHz, double highHz, double seconds) {
    SpectrogramLayout layout;
    layout.width = kWidth;
    layout.lowHz = lowHz;
    layout.highHz = highHz;
    layout.seconds = seconds;
    double y = kHeadingHeight;
    const double plotWidth = kWidth - kLeft - kRight;
    for (std::size_t i = 0; i < panels; ++i) {
        y += kTitleHeight;
        layout.plots.push_back({kLeft, y, plotWidth, kPlotHeight});
        y += kPlotHeight + kPlotGap;
    }
    const double top = layout.plots.front().y;
    const double bottom = layout.plots.back().y + kPlotHeight;
    layout.legend = {kLeft + plotWidth + kLegendGap, top, kLegendWidth, bottom - top};
    layout.height = y - kPlotGap + kBottom;
    return layout;
}

void fillRect(cairo_t* context, double x, double y, double width, double height, Gdiplus::Color colour) {
    Gdiplus::setSourceColor(context, colour);
    cairo_rectangle(context, x, y, width, height);
    cairo_fill(context);
}

// The box starts at y and is 1.6 times the font size high, with the line centred in it. Tick
// labels of size 10.5 thus get a box of 16.8 units, and callers pass y - 9 to bring its middle
// close to the tick.
void text(Gdiplus::Graphics& graphics, const std::wstring& line, double x, double y, double width, float size,
          bool bold, Gdiplus::Color colour, int alignment) {
    const Gdiplus::Font font(L"Segoe UI", size, bold ? 1 : 0);
    const Gdiplus::SolidBrush brush(colour);
    const Gdiplus::StringFormat format(alignment, Gdiplus::StringAlignmentCenter);
    graphics.DrawString(line.c_str(), -1, &font,
                        Gdiplus::RectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), size * 1.6f),
                        &format, &brush);
}

}  // namespace

// Blends linearly between the two nearest of nine anchors. A fraction of 0.3 lands at 2.4, four
// tenths of the way from anchor 2 to anchor 3, and gives {94, 27, 118}. Values outside 0 to 1 take
// the end colours, and non-finite ones the darkest.
Rgb spectrogramColour(double fraction) {
    constexpr int last = static_cast<int>(std::size(kAnchors)) - 1;
    const double at = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * last;
    // Capped so that a fraction of exactly 1 uses the last segment with t = 1 and does not read
    // past the anchors.
    const int i = std::min(static_cast<int>(at), last - 1);
    const double t = at - i;
    const Rgb& a = kAnchors[i];
    const Rgb& b = kAnchors[i + 1];
    const auto mix = [t](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * t)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Logarithmic in frequency: on an axis from 20 Hz to 20 kHz, 200 Hz lies two thirds of the way
// down. hz must be positive, and a panel index out of range throws through at().
double SpectrogramLayout::yOf(std::size_t panel, double hz) const {
    const Plot& p = plots.at(panel);
    return p.y + p.height * std::log(highHz / hz) / std::log(highHz / lowHz);
}

// Linear in time; a layout of zero length maps every time to the left edge.
double SpectrogramLayout::xOf(std::size_t panel, double at) const {
    const Plot& p = plots.at(panel);
    return p.x + p.width * (seconds > 0 ? at / seconds : 0.0);
}

SpectrogramPicture SpectrogramPicture::paint(const std::vector<SpectrogramPanel>& panels,
                                             const SpectrogramOptions& options) {
    if (panels.empty()) throw RenderError("a spectrogram needs at least one recording");
    double highHz = 20000;
    double seconds = 0;
    for (const auto& panel : panels) {
        if (panel.audio == nullptr || panel.audio->frames() == 0 || panel.audio->sampleRate <= 0) {
            throw RenderError("no audio to draw for \"" + panel.title + "\"");
        }
        // The lowest Nyquist frequency among the panels limits the shared axis, so no panel has
        // rows beyond its own spectrum. A 44.1 kHz recording leaves it at 20 kHz.
        highHz = std::min(highHz, panel.audio->sampleRate / 2.0);
        // The longest recording sets the time axis, so equal times line up across panels.
        seconds = std::max(seconds, static_cast<double>(panel.audio->frames()) / panel.audio->sampleRate);
    }
    // Any value other than 2 counts as 1.
    const int ps = options.pixelScale == 2 ? 2 : 1;
    std::error_code ec;
    // The error_code overload reports an unreadable folder as false instead of throwing; the font
    // directory is then left as it was.
    if (!options.fontFolder.empty() && std::filesystem::is_directory(options.fontFolder, ec)) {
        draw::setFontDirectory(options.fontFolder);
    }

    SpectrogramPicture picture;
    picture.layout_ = makeLayout(panels.size(), 20.0, highHz, seconds);
    const SpectrogramLayout& layout = picture.layout_;
    const int columns = static_cast<int>(layout.plots.front().width) * ps;
    const int rows = static_cast<int>(layout.plots.front().height) * ps;

    std::vector<std::vector<float>> levels;
    float loudest = -std::numeric_limits<float>::infinity();
    for (const auto& panel : panels) {
        levels.push_back(panelLevels(*panel.audio, layout, columns, rows));
        for (float v : levels.back()) {
            if (std::isfinite(v)) loudest = std::max(loudest, v);
        }
    }
    if (options.scale) {
        picture.scale_ = *options.scale;
    } else {
        // Rounds the loudest level up to a multiple of 10 dB: -13.2 gives a top of -10 and a scale
        // down to -80. An entirely silent input sits at -200 and is lifted to -60.
        const double top = std::isfinite(loudest) ? 10.0 * std::ceil(loudest / 10.0) : kLowestTopDb;
        picture.scale_ = {std::max(top, kLowestTopDb), kDefaultRangeDb};
    }
    const SpectrogramScale scale = picture.scale_;
    // 0 at the bottom of the scale, 1 at its top; levels beyond either end are clamped by
    // spectrogramColour.
    const auto fraction = [&](double db) { return (db - (scale.topDb - scale.rangeDb)) / scale.rangeDb; };

    const int width = static_cast<int>(layout.width) * ps;
    const int height = static_cast<int>(std::ceil(layout.height)) * ps;
    picture.surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* context = cairo_create(picture.surface_.get());
    // From here on, drawing is in layout units and the context converts to device pixels.
    cairo_scale(context, ps, ps);
    fillRect(context, 0, 0, layout.width, layout.height, kBackground);

    // The heat maps, one device pixel per level.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        const Rgb empty{kBackground.GetR(), kBackground.GetG(), kBackground.GetB()};
        for (int r = 0; r < rows; ++r) {
            // Cairo may pad its rows, so each is found through the stride and not through the
            // column count. A pixel is one native-endian 32-bit word with red in bits 16 to 23.
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(r) * stride);
            for (int x = 0; x < columns; ++x) {
                const float v = levels[i][static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                          static_cast<std::size_t>(x)];
                const Rgb c = std::isnan(v) ? empty : spectrogramColour(fraction(v));
                row[x] = static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 |
                         static_cast<std::uint32_t>(c.b);
            }
        }
        // Cairo has to be told of pixels written behind its back before it uses the surface as a
        // source.
        cairo_surface_mark_dirty(image);
        const auto& plot = layout.plots[i];
        cairo_save(context);
        // With the unit scale lifted, one level covers exactly one device pixel, which is why the
        // positions below are multiplied by ps by hand. Left scaled, the image would be drawn at
        // twice its size when ps is 2.
        cairo_identity_matrix(context);
        cairo_set_source_surface(context, image, plot.x * ps, plot.y * ps);
        cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
        cairo_rectangle(context, plot.x * ps, plot.y * ps, columns, rows);
        cairo_fill(context);
        cairo_restore(context);
        // Drops the local reference; restoring the context has already taken the image out of use
        // as its source.
        cairo_surface_destroy(image);
    }

    Gdiplus::Graphics graphics(context);
    const double timeStep = niceStep(layout.seconds, 12);
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const auto& plot = layout.plots[i];
        // Faint grid lines at the frequency ticks, labelled on the left.
        cairo_set_line_width(context, 1.0);
        for (const auto& tick : kFrequencyTicks) {
            if (tick.hz < layout.lowHz || tick.hz > layout.highHz) continue;
            // A line one unit wide centred on a half coordinate fills whole pixels at either pixel
            // scale instead of blurring over two rows.
            const double y = std::round(layout.yOf(i, tick.hz)) + 0.5;
            Gdiplus::setSourceColor(context, kGrid);
            cairo_move_to(context, plot.x, y);
            cairo_line_to(context, plot.x + plot.width, y);
            cairo_stroke(context);
            Gdiplus::setSourceColor(context, kFrame);
            cairo_move_to(context, plot.x - 4, y);
            cairo_line_to(context, plot.x, y);
            cairo_stroke(context);
            text(graphics, tick.label, 0, y - 9, plot.x - 7, 10.5f, false, kDimText, Gdiplus::StringAlignmentFar);
        }
        // The small tolerance keeps the last tick when repeated addition carries t slightly past
        // the end.
        for (double t = 0; t <= layout.seconds + 1e-9; t += timeStep) {
            const double x = std::round(layout.xOf(i, t)) + 0.5;
            Gdiplus::setSourceColor(context, kFrame);
            cairo_move_to(context, x, plot.y + plot.height);
            cairo_line_to(context, x, plot.y + plot.height + 4);
            cairo_stroke(context);
            // All plots share the time axis, so each gets tick marks but only the lowest gets the
            // numbers.
            if (i + 1 == panels.size()) {
                text(graphics, number(t, timeStep), x - 30, plot.y + plot.height + 5, 60, 10.5f, false, kDimText,
                     Gdiplus::StringAlignmentCenter);
            }
        }
        Gdiplus::setSourceColor(context, kFrame);
        // Set half a unit outwards so that the stroke surrounds the heat map without covering its
        // edge pixels.
        cairo_rectangle(context, plot.x - 0.5, plot.y - 0.5, plot.width + 1, plot.height + 1);
        cairo_stroke(context);
        text(graphics, widen(panels[i].title), plot.x, plot.y - kTitleHeight + 1, plot.width, 13.0f, true, kText,
             Gdiplus::StringAlignmentNear);
        // The note shares the title's line, aligned to the right while the title is aligned to the
        // left.
        if (!panels[i].note.empty()) {
            text(graphics, widen(panels[i].note), plot.x, plot.y - kTitleHeight + 2, plot.width, 11.5f, false,
                 kDimText, Gdiplus::StringAlignmentFar);
        }
    }
    const auto& lastPlot = layout.plots.back();
    text(graphics, L"time (s)", lastPlot.x, lastPlot.y + lastPlot.height + 23, lastPlot.width, 11.0f, false,
         kDimText, Gdiplus::StringAlignmentCenter);
    text(graphics, widen(options.heading), kLeft, 10, layout.width - kLeft - kRight, 15.0f, true, kText,
         Gdiplus::StringAlignmentNear);

    // The colour bar: brightest at the top, a label every 10 dB.
    const auto& legend = layout.legend;
    const int barRows = static_cast<int>(legend.height) * ps;
    for (int r = 0; r < barRows; ++r) {
        // Sampled at the middle of each device row, through the same function as the heat maps, so
        // bar and picture agree.
        const Rgb c = spectrogramColour(1.0 - (r + 0.5) / barRows);
        fillRect(context, legend.x, legend.y + static_cast<double>(r) / ps, legend.width, 1.0 / ps,
                 Gdiplus::Color(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                static_cast<std::uint8_t>(c.b)));
    }
    Gdiplus::setSourceColor(context, kFrame);
    cairo_rectangle(context, legend.x - 0.5, legend.y - 0.5, legend.width + 1, legend.height + 1);
    cairo_stroke(context);
    const double labelStep = niceStep(scale.rangeDb, 10);
    // Starts at the first multiple of the step inside the scale. The default 70 dB range gets
    // steps of 10; a given scale with top -3 and range 25 gets steps of 5, labelled from -25 to
    // -5.
    for (double db = std::ceil((scale.topDb - scale.rangeDb) / labelStep) * labelStep; db <= scale.topDb + 1e-9;
         db += labelStep) {
        const double y = std::round(legend.y + legend.height * (1.0 - fraction(db))) + 0.5;
        cairo_move_to(context, legend.x + legend.width, y);
        cairo_line_to(context, legend.x + legend.width + 4, y);
        cairo_stroke(context);
        text(graphics, number(db, labelStep), legend.x + legend.width + 7, y - 9, 40, 10.5f, false, kDimText,
             Gdiplus::StringAlignmentNear);
    }
    text(graphics, L"dBFS", legend.x - 10, legend.y - kTitleHeight + 1, legend.width + 20, 11.0f, false, kDimText,
         Gdiplus::StringAlignmentCenter);

    // A cairo context keeps its first error and ignores later drawing, so one check at the end
    // covers all of the painting. It has to be read before the context is destroyed.
    const cairo_status_t status = cairo_status(context);
    cairo_destroy(context);
    if (status != CAIRO_STATUS_SUCCESS) throw RenderError("the spectrogram could not be painted");
    // Completes any pending drawing so that the surface's pixels can be read directly.
    cairo_surface_flush(picture.surface_.get());
    return picture;
}

void SpectrogramPicture::write(const std::string& path) const { writePngAtomically(surface_.get(), path); }

}  // namespace veyra::render
