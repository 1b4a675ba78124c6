/*
 * Starts one Xvfb process for the whole test run and points DISPLAY at it. A global GoogleTest
 * environment, registered during static initialisation, spawns the server in SetUp, reads the
 * display number it chose from a pipe and stores it in the string that testDisplay() returns. That
 * string is empty until SetUp succeeds, so read it from tests and not from static initialisers.
 * TearDown stops the server and reaps it.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace veyra::kest::testing {

namespace {

std::string display;

class XvfbEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        fcntl(channel[0], F_SETFD, FD_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(channel[1]);
        std::vector<std::string> arguments = {"Xvfb",   "-displayfd", fd,     "-screen",  "0",
                                              "4200x2700x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end: if Xvfb dies early, the read below then sees end of
        // file at once instead of waiting out the 20 second poll.
        close(channel[1]);
        if (spawned != 0) {
            close(channel[0]);
            pid_ = 0;
            FAIL() << "cannot start Xvfb (tools/install-deps.sh installs it)";
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd wait{channel[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 20000) > 0 && read(channel[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(channel[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report a display";
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
    }

    void TearDown() override {
        // A failed start leaves pid_ at 0, and kill(0, ...) would signal this test's own process
        // group.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

const std::string& testDisplay() { return display; }

}  // namespace veyra::kest::testing
