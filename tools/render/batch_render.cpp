/*
 * Plans and runs a batch of renders in worker processes. planBatch turns the options into jobs
 * with fixed output paths, and runBatch starts a worker per job, with workerArguments as its
 * command line, and keeps a limited number running. It is a single-threaded loop: fill the free
 * slots, wait for a child to end, report it. A job's failure becomes a counted line and the loop
 * goes on, while RenderError is kept for trouble that stops the whole batch.
 */
#include "tools/render/batch_render.h"

#include "presets/preset_definitions.h"
#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_module.h"
#include "tools/render/preset_loading.h"
#include "tools/render/render_error.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

// Handed to posix_spawn so that workers inherit this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace veyra::render {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct UsablePreset {
    std::string path;
    std::string name;
};

// Loads the plug-in only if presets were asked for. A plug-in that fails to load ends the batch,
// whereas a preset that fails adds one line to `errors` and is left out.
std::vector<UsablePreset> usablePresets(const RenderOptions& options, const std::vector<std::string>& folders,
                                        std::vector<std::string>& errors) {
    std::vector<UsablePreset> usable;
    if (options.presets.empty()) return usable;
    std::shared_ptr<harness::PluginModule> module;
    try {
        module = harness::PluginModule::load(options.plugin,
                                             Steinberg::IPtr<harness::HostContext>(new harness::HostContext, false));
    } catch (const harness::HarnessError& error) {
        throw RenderError(std::string("plug-in: ") + error.what());
    }
    for (const auto& argument : options.presets) {
        try {
            const auto preset = readPreset(resolvePresetPath(argument, folders));
            checkPresetClass(preset, *module);
            usable.push_back({preset.path, preset.name()});
        } catch (const RenderError& error) {
            errors.push_back(error.what());
        }
    }
    return usable;
}

// Reads what a worker wrote to its error file: its last line, without the
// program's prefix.
std::string lastLine(int fd) {
    // The worker wrote through a duplicate of this descriptor, which shares its file offset, so
    // without the rewind the reads would start at the end and find nothing.
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // With no newline left the whole text is the line. For "note\nveyra-render: bad file\n" the
    // result is "bad file".
    const auto start = text.rfind('\n');
    std::string line = start == std::string::npos ? text : text.substr(start + 1);
    constexpr std::string_view kPrefix = "veyra-render: ";
    if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
    return line;
}

// One live worker, stored under its pid. `job` indexes plan.jobs, and errorFd stays open until the
// worker has been waited for.
struct Running {
    std::size_t job;
    int errorFd;
    Clock::time_point started;
};

pid_t spawnWorker(const std::string& executable, const std::vector<std::string>& arguments, int errorFd) {
    std::vector<char*> argv;
    std::vector<std::string> storage{executable};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // The pointers are taken after `storage` is complete, because a growing vector would move its
    // strings and leave them dangling.
    for (auto& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate on stderr does not carry the close-on-exec flag, so it survives into the
    // worker, while errorFd itself, opened with O_CLOEXEC, does not leak into this or other
    // workers.
    posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so `result` is what strerror
    // needs.
    if (result != 0) {
        throw RenderError("cannot start a worker (" + executable + "): " + std::strerror(result));
    }
    return pid;
}

// Expects the status of a worker that did not succeed. waitpid without extra flags reports ended
// children only, so a status that is not a signal is an exit code.
std::string describeExit(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return std::string("the worker rendering it stopped on a signal (") + (name ? name : "unknown") + ")";
    }
    return "the worker rendering it failed with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

BatchPlan planBatch(const RenderOptions& options, const std::vector<std::string>& presetFolders) {
    BatchPlan plan;
    const auto presets = usablePresets(options, presetFolders, plan.presetErrors);
    // Goes by the presets asked for, not the usable ones: if one of two is rejected, the other
    // still writes to its own folder and the output paths stay the same.
    const bool perPresetFolders = options.presets.size() > 1;

    std::vector<std::optional<UsablePreset>> choices;
    if (options.presets.empty()) {
        // One empty choice stands for "no preset" and lets the loop below run once. If presets
        // were asked for and none is usable, `choices` stays empty and the plan has no jobs,
        // rather than jobs rendered without their preset.
        choices.emplace_back();
    } else {
        choices.assign(presets.begin(), presets.end());
    }
    std::map<std::string, std::string> writers;  // output -> input
    for (const auto& choice : choices) {
        fs::path folder(options.outDir);
        if (perPresetFolders) {
            const auto file = presets::presetFileName(choice->name);
            // Cuts the extension by length, which relies on presetFileName ending in ".vstpreset".
            folder /= file.substr(0, file.size() - std::string_view(".vstpreset").size());
        }
        for (const auto& input : options.inputs) {
            const auto output = (folder / fs::path(input).filename().replace_extension(".wav")).string();
            // Inputs that differ only in folder or extension clash here: a/x.wav and b/x.flac both
            // become x.wav. emplace leaves the first entry in place, so the message can name both
            // inputs.
            const auto [at, fresh] = writers.emplace(output, input);
            if (!fresh) {
                throw RenderError("the inputs " + at->second + " and " + input + " would both be written to " + output);
            }
            plan.jobs.push_back({input, output, choice ? choice->path : std::string()});
        }
        std::error_code ec;
        // A folder that already exists is no error. A preset's folder is made after its outputs
        // passed the clash check, though folders of earlier presets may exist by then.
        fs::create_directories(folder, ec);
        if (ec) {
            throw RenderError("cannot make the folder " + folder.string() + ": " + ec.message());
        }
    }
    return plan;
}

// Each argument reaches the worker as a separate string with no shell between, so spaces in paths
// need no quoting. The input and output come last, in that order.
std::vector<std::string> workerArguments(const RenderOptions& options, const BatchJob& job) {
    std::vector<std::string> arguments{"--quiet", "--plugin", options.plugin, "--block", std::to_string(options.blockSize)};
    for (const auto& setting : options.settings) {
        arguments.push_back("--set");
        arguments.push_back(setting.name + "=" + setting.text);
    }
    if (!options.sidechain.empty()) {
        arguments.push_back("--sidechain");
        arguments.push_back(options.sidechain);
    }
    if (options.offline) arguments.push_back("--offline");
    if (!options.stateIn.empty()) {
        arguments.push_back("--state");
        arguments.push_back(options.stateIn);
    }
    if (!job.preset.empty()) {
        arguments.push_back("--preset");
        arguments.push_back(job.preset);
    }
    // A name starting with '-' must not read as an option.
    const auto operand = [](const std::string& path) { return path.starts_with('-') ? "./" + path : path; };
    arguments.push_back(operand(job.input));
    arguments.push_back(operand(job.output));
    return arguments;
}

BatchResult runBatch(const RenderOptions& options, const BatchPlan& plan, const std::string& executable,
                     std::FILE* progress, std::FILE* errors) {
    BatchResult result;
    const std::size_t total = plan.jobs.size();
    // hardware_concurrency may return 0 when the count is unknown; the max then gives one worker.
    std::size_t workers = options.jobs > 0 ? static_cast<std::size_t>(options.jobs)
                                           : std::max(1u, std::thread::hardware_concurrency());
    // More workers than jobs would be idle. The inner max keeps the limit at 1 or more even for an
    // empty plan.
    workers = std::min(workers, std::max<std::size_t>(total, 1));
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    std::size_t finished = 0;

    // Counts the job before printing, so the number in the line includes it. Used both for workers
    // that could not start and for those that ended badly.
    const auto fail = [&](const std::string& line) {
        ++result.failed;
        ++finished;
        std::fprintf(errors, "[%zu/%zu] %s\n", finished, total, line.c_str());
        std::fflush(errors);
    };
    // The worker's stderr goes to an unlinked file, read when it ends: no
    // pipe to keep drained while others run.
    const auto start = [&](std::size_t index) {
        const auto& job = plan.jobs[index];
        // mkostemp writes the chosen name over the X's, so the pattern must be a modifiable string
        // of its own for each worker.
        auto pattern = (fs::temp_directory_path() / "veyra-render-worker-XXXXXX").string();
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            fail(job.input + ": cannot start a worker: " + std::strerror(errno));
            return;
        }
        ::unlink(pattern.c_str());
        // `running` takes over the descriptor once the worker has started; if the start fails no
        // entry exists, so the handler closes it.
        try {
            const pid_t pid = spawnWorker(executable, workerArguments(options, job), fd);
            running.emplace(pid, Running{index, fd, Clock::now()});
        } catch (const RenderError& error) {
            ::close(fd);
            fail(job.input + ": " + error.what());
        }
    };

    while (next < total || !running.empty()) {
        while (running.size() < workers && next < total) start(next++);
        // Reached with nothing running when the last starts all failed. Waiting then would fail
        // for lack of children, so the loop condition is tested again and ends the batch.
        if (running.empty()) continue;
        int status = 0;
        // Waits for whichever child ends first, so a long render does not hold back the slots of
        // short ones.
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            // A signal handler interrupted the wait; no worker was lost.
            if (errno == EINTR) continue;
            throw RenderError(std::string("lost the batch's workers: ") + std::strerror(errno));
        }
        const auto it = running.find(pid);
        // A child that this batch did not start is ignored.
        if (it == running.end()) continue;
        const Running done = it->second;
        running.erase(it);
        const auto& job = plan.jobs[done.job];
        const double seconds = std::chrono::duration<double>(Clock::now() - done.started).count();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++result.rendered;
            ++finished;
            if (!options.quiet) {
                std::fprintf(progress, "[%zu/%zu] %s -> %s (%.1f s)\n", finished, total, job.input.c_str(),
                             job.output.c_str(), seconds);
                std::fflush(progress);
            }
            ::close(done.errorFd);
        } else {
            // Has to be read before the close: the file is already unlinked and disappears with
            // its last descriptor.
            std::string reason = lastLine(done.errorFd);
            ::close(done.errorFd);
            // After a signal the worker's last line need not be about the crash, so the signal is
            // reported instead. A worker that wrote nothing gets its exit code as the reason.
            if (reason.empty() || WIFSIGNALED(status)) reason = describeExit(status);
            // The line names the input unless the reason already does.
            fail(reason.find(job.input) != std::string::npos ? reason : job.input + ": " + reason);
        }
    }
    return result;
}

}  // namespace veyra::render
