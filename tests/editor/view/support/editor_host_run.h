#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace veyra::kest::testing {

struct HostRun {
    int status = -1;
    std::string output;
};

// The built editor host on the built bundle, on the tests' X server, with
// `arguments` after --plugin. Its output is kept in <folder>/host.log.
// Needs VEYRA_EDITOR_HOST and VEYRA_BUNDLE from the build.
inline HostRun runEditorHost(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path log = folder / "host.log";
    std::vector<std::string> all = {VEYRA_EDITOR_HOST, "--plugin", VEYRA_BUNDLE};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    HostRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

}  // namespace veyra::kest::testing
