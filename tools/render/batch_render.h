#pragma once

#include "tools/render/render_options.h"

#include <cstdio>
#include <string>
#include <vector>

// A batch: every input rendered into one folder (with every preset when
// there are several), each render in a worker process of its own, so a file
// that fails, or even crashes the plug-in, costs only its own output.
namespace veyra::render {

struct BatchJob {
    std::string input;
    std::string output;
    std::string preset;  // resolved .vstpreset path; empty: none
};

struct BatchPlan {
    std::vector<BatchJob> jobs;
    // One line per preset that cannot be used, naming its file; its jobs
    // are left out and the others still run.
    std::vector<std::string> presetErrors;
};

// Resolves and checks each preset once against the plug-in module and
// names the outputs: DIR/<input name>.wav, or DIR/<preset name>/<input
// name>.wav with several presets. Creates the folders. Throws RenderError
// when the batch cannot start at all (no plug-in, two jobs writing one file,
// a folder that cannot be made).
BatchPlan planBatch(const RenderOptions& options, const std::vector<std::string>& presetFolders);

struct BatchResult {
    std::size_t rendered = 0;
    std::size_t failed = 0;
};

// Runs the plan's jobs with `executable` (this program) as the worker,
// options.jobs at a time (0: one per processor). As each job ends, one line
// goes to `progress` ("[2/5] IN -> OUT (1.2 s)"; not when options.quiet) or,
// when it failed, to `errors` ("[3/5] IN: reason").
BatchResult runBatch(const RenderOptions& options, const BatchPlan& plan, const std::string& executable,
                     std::FILE* progress, std::FILE* errors);

// The worker's command line for one job: the batch's own options, quiet.
std::vector<std::string> workerArguments(const RenderOptions& options, const BatchJob& job);

}  // namespace veyra::render
