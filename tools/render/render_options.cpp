/*
 * Turns the command line into a RenderOptions, or into a single error message and no options. The
 * parser walks the arguments once from left to right, storing option values and collecting the
 * rest as file names; which mode applies (demo, single render or batch) is settled only after that
 * walk. The checks on combinations follow, because demo() and batch() read fields that the walk
 * and the file names fill in. The first problem met ends the parse.
 */
#include "tools/render/render_options.h"

#include <charconv>

namespace veyra::render {

namespace {

// Strips spaces and tabs from both ends; text made of nothing else comes back empty. The result is
// a view into the caller's characters, so it must not outlive them. For "  ab " first is 2 and
// last is 3, giving a length of 2.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

ParsedOptions failure(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

// The text repeats defaults by hand, such as the block size of 512 from RenderOptions, so a change
// there needs one here too.
const char* renderUsage() {
    return "usage: veyra-render [options] INPUT.wav OUTPUT.wav\n"
           "       veyra-render [options] --out-dir DIR INPUT.wav...   (each input into DIR)\n"
           "       veyra-render [options]            (renders the built-in demo)\n"
           "options:\n"
           "  --preset FILE|NAME  load a .vstpreset, or a preset by name from the preset folders\n"
           "                      (~/.vst3/presets/Veyra/Veyra Lumetta(e), /usr/share/vst3/presets/...);\n"
           "                      with --out-dir repeatable: every input with every preset\n"
           "  --set \"NAME=TEXT\"   set a parameter by its title, as the plug-in reads text (repeatable,\n"
           "                      applied after --preset)\n"
           "  --sidechain FILE    key signal for the sidechain input\n"
           "  --offline           offline process mode (offline quality settings apply)\n"
           "  --block N           block size in samples (default 512)\n"
           "  --state FILE        restore a saved state block before rendering\n"
           "  --save-state FILE   write the state block after rendering\n"
           "  --save-preset FILE  write the settings after rendering as a .vstpreset\n"
           "  --out-dir DIR       render every INPUT into DIR under its own name (.wav);\n"
           "                      with several presets into DIR/<preset name>/\n"
           "  -j N                render N files at once, each in a worker process (default: one per processor)\n"
           "  --plugin PATH       the .vst3 bundle or .so to load\n"
           "  --demo-dir DIR      folder for the demo's audio files and pictures (default .)\n"
           "  --snapshot FILE     write the editor as it shows the end of the render (PNG, 1000x614)\n"
           "  --snapshot-scale N  pixels per editor unit in the snapshot: 1 or 2 (2000x1228)\n"
           "  --spectrogram FILE  write spectrograms of the input above the output (PNG)\n"
           "  --quiet             no progress bar and no summary\n";
}

ParsedOptions parseRenderOptions(const std::vector<std::string_view>& arguments, std::string defaultPlugin) {
    RenderOptions options;
    options.plugin = std::move(defaultPlugin);
    std::vector<std::string_view> positional;
    // Scale 1 is also the default, so the stored value alone cannot tell whether the option was
    // given.
    bool scaleGiven = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // Takes the next argument as the option's value and advances i past it. It is taken
        // whatever it looks like, so "--out-dir --quiet" names a folder called --quiet.
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string_view text;
        // The number must fill the whole text: from_chars stops at the x of "4x", leaving end
        // short of the text's end. A failed count may leave a value in options.jobs, which is
        // dropped because both callers then return failure().
        const auto jobs = [&](std::string_view count) {
            int n = 0;
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
            options.jobs = n;
            return error == std::errc{} && end == count.data() + count.size() && n >= 1 && n <= kMaxJobs;
        };
        // Help wins over whatever follows it and skips the checks at the end; an error in an
        // earlier argument has already returned.
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            return {options, {}};
        }
        // The joined form, as in "-j8"; a bare "-j" takes its count from the next argument,
        // further down.
        if (arg.size() > 2 && arg.starts_with("-j")) {
            if (!jobs(arg.substr(2))) {
                return failure("-j expects a whole number from 1 to " + std::to_string(kMaxJobs) + ", got \"" +
                               std::string(arg.substr(2)) + "\"");
            }
        } else if (arg == "--offline") {
            options.offline = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--set" || arg == "--sidechain" || arg == "--block" || arg == "--state" ||
                   arg == "--save-state" || arg == "--plugin" || arg == "--demo-dir" || arg == "--snapshot" ||
                   arg == "--snapshot-scale" || arg == "--spectrogram" || arg == "--preset" ||
                   arg == "--save-preset" || arg == "--out-dir" || arg == "-j" || arg == "--jobs") {
            if (!value(text)) {
                return failure(std::string(arg) + " needs a value");
            }
            if (arg == "--set") {
                // The first equals sign splits, so "A=b=c" sets A to "b=c". The text after it may
                // be empty, as in "A=", so this branch has to stay ahead of the general test for
                // empty values.
                const auto equals = text.find('=');
                const auto name = trim(text.substr(0, equals));
                if (equals == std::string_view::npos || name.empty()) {
                    return failure("--set expects \"NAME=TEXT\", got \"" + std::string(text) + "\"");
                }
                options.settings.push_back({std::string(name), std::string(trim(text.substr(equals + 1)))});
            } else if (arg == "--block") {
                int block = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), block);
                if (error != std::errc{} || end != text.data() + text.size() || block < 1 || block > kMaxBlockSize) {
                    return failure("--block expects a whole number from 1 to " + std::to_string(kMaxBlockSize) +
                                   ", got \"" + std::string(text) + "\"");
                }
                options.blockSize = block;
            } else if (arg == "-j" || arg == "--jobs") {
                if (!jobs(text)) {
                    return failure("-j expects a whole number from 1 to " + std::to_string(kMaxJobs) + ", got \"" +
                                   std::string(text) + "\"");
                }
            } else if (arg == "--snapshot-scale") {
                if (text != "1" && text != "2") {
                    return failure("--snapshot-scale expects 1 or 2, got \"" + std::string(text) + "\"");
                }
                options.snapshotScale = text == "2" ? 2 : 1;
                scaleGiven = true;
            } else if (text.empty()) {
                // Empty paths are refused because an empty field means "not given" to demo(),
                // batch() and the checks below.
                return failure(std::string(arg) + " needs a non-empty value");
            } else if (arg == "--sidechain") {
                options.sidechain = text;
            } else if (arg == "--state") {
                options.stateIn = text;
            } else if (arg == "--save-state") {
                options.stateOut = text;
            } else if (arg == "--plugin") {
                options.plugin = text;
            } else if (arg == "--snapshot") {
                options.snapshot = text;
            } else if (arg == "--spectrogram") {
                options.spectrogram = text;
            } else if (arg == "--preset") {
                options.presets.emplace_back(text);
            } else if (arg == "--save-preset") {
                options.presetOut = text;
            } else if (arg == "--out-dir") {
                options.outDir = text;
            } else {
                // --demo-dir is the one name left here. A new option added to the list above needs
                // its own branch before this one, or its value lands in demoFolder.
                options.demoFolder = text;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return failure("unknown option \"" + std::string(arg) + "\"");
        } else {
            // A lone "-" also counts as a file name.
            positional.push_back(arg);
        }
    }

    if (options.batch()) {
        if (positional.empty()) {
            return failure("--out-dir needs at least one INPUT file");
        }
        options.inputs.assign(positional.begin(), positional.end());
        // Each of these writes one file of one render.
        for (const auto& [given, name] : {std::pair{!options.stateOut.empty(), "--save-state"},
                                          std::pair{!options.presetOut.empty(), "--save-preset"},
                                          std::pair{!options.snapshot.empty() || scaleGiven, "--snapshot"},
                                          std::pair{!options.spectrogram.empty(), "--spectrogram"}}) {
            // Only the first clash, in the order of the list above, is reported.
            if (given) {
                return failure(std::string(name) + " writes one file for one render; it does not go with --out-dir");
            }
        }
    } else if (positional.size() == 2) {
        // Two names make a single render and none leaves the demo; one, or three and more, is an
        // error.
        options.input = positional[0];
        options.output = positional[1];
    } else if (!positional.empty()) {
        return failure("expected INPUT.wav OUTPUT.wav, --out-dir DIR INPUT.wav... (or nothing, for the demo)");
    }
    // The parser accepts no count below 1, so anything but 0 means the option was given.
    if (options.jobs != 0 && !options.batch()) {
        return failure("-j needs --out-dir");
    }
    if (options.presets.size() > 1 && !options.batch()) {
        return failure("several presets need --out-dir");
    }
    if (options.demo() && (!options.presets.empty() || !options.presetOut.empty())) {
        return failure("--preset and --save-preset need an input file");
    }
    if (!options.presets.empty() && !options.stateIn.empty()) {
        return failure("--preset and --state both set the whole state; choose one");
    }
    if (options.demo() && !options.sidechain.empty()) {
        return failure("--sidechain needs an input file");
    }
    // In the demo the scale is accepted alone, because a picture is written there without
    // --snapshot.
    if (scaleGiven && options.snapshot.empty() && !options.demo()) {
        return failure("--snapshot-scale needs --snapshot");
    }
    // The caller's default was empty in this case, since an empty --plugin value has already been
    // refused.
    if (options.plugin.empty()) {
        return failure("no plug-in path: use --plugin PATH");
    }
    // An empty error goes with filled options, the mirror of failure().
    return {options, {}};
}

}  // namespace veyra::render
