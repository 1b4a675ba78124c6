// veyra-render: processes audio files through the built plug-in, loaded
// exactly as a host loads it. See renderUsage() for the options.
#include "presets/preset_locations.h"
#include "tools/render/batch_render.h"
#include "tools/render/demo_render.h"
#include "tools/render/render_error.h"
#include "tools/render/render_options.h"
#include "tools/render/renderer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// A path fixed at build time wins; otherwise the user's VST3 folder is used. Without HOME the
// result is empty, and no error is raised here.
std::string defaultPlugin() {
#ifdef VEYRA_BUILT_PLUGIN
    return VEYRA_BUILT_PLUGIN;
#else
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + "/.vst3/VeyraLumetta.vst3" : std::string();
#endif
}

// Bad presets and failed files each get their line; the rest still render.
int renderBatch(const veyra::render::RenderOptions& options) {
    using namespace veyra::render;
    // Preset errors are printed before the first file is rendered, so they are not lost among the
    // batch's own messages.
    const auto plan = planBatch(options, veyra::presets::presetFolders());
    for (const auto& error : plan.presetErrors) {
        std::fprintf(stderr, "veyra-render: %s\n", error.c_str());
    }
    // On Linux this link names the running executable, however the program was started.
    const auto result = runBatch(options, plan, "/proc/self/exe", stdout, stderr);
    if (!options.quiet) {
        std::printf("rendered %zu of %zu files into %s\n", result.rendered, plan.jobs.size(), options.outDir.c_str());
    }
    // One bad preset makes the exit status 1 even when every planned file was rendered.
    return result.failed == 0 && plan.presetErrors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace veyra::render;
    // These are views into argv, which stays valid for the whole of main.
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto parsed = parseRenderOptions(arguments, defaultPlugin());
    // Status 2 marks a bad command line, apart from 1 for a failed render.
    if (!parsed.options) {
        std::fprintf(stderr, "veyra-render: %s\n%s", parsed.error.c_str(), renderUsage());
        return 2;
    }
    const auto& options = *parsed.options;
    if (options.help) {
        std::fputs(renderUsage(), stdout);
        return 0;
    }
    try {
        if (options.batch()) {
            return renderBatch(options);
        }
        // The bar is drawn only when stderr is a terminal, so a redirected log gets no redraw
        // codes.
        const bool progress = !options.quiet && ::isatty(STDERR_FILENO) != 0;
        // The summary is complete before any of it is printed, so a render that throws prints
        // none.
        const std::string summary = options.demo() ? formatDemoSummary(runDemo(options, progress))
                                                   : formatSummary(runRender(options, progress));
        if (!options.quiet) {
            std::fputs(summary.c_str(), stdout);
        }
        return 0;
    } catch (const RenderError& error) {
        std::fprintf(stderr, "veyra-render: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veyra-render: unexpected failure: %s\n", error.what());
    }
    // Both handlers end up here.
    return 1;
}
