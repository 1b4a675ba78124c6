/*
 * Runs the host-info program as a separate process and checks its exit status and what it prints.
 * One test gives it the fixture plug-in, the other a missing path and then no argument at all.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Run {
    int status;
    std::string out;
};

Run run(const std::string& args) {
    // Joins stderr to stdout, so that error lines are captured as well.
    const std::string command = std::string(VEYRA_HOST_INFO_EXE) + " " + args + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        out += buffer;
    }
    // release takes the stream from the pointer, which would otherwise close it a second time. A
    // process that did not exit normally gives -1.
    const int status = pclose(pipe.release());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(HostInfo, PrintsWhatAHostLearns) {
    const auto result = run(VEYRA_FIXTURE_PLUGIN);
    ASSERT_EQ(result.status, 0) << result.out;
    const char* expected[] = {
        "factory: vendor \"Veyra Test\"",
        "host context: accepted",
        "[0] \"Fixture Effect\"",
        "category \"Audio Module Class\"",
        "class flags 1, sub-categories \"Fx\"",
        "input  \"Sidechain\": 2 channel(s), aux",
        "latency: 32 samples at 48000 Hz",
        "parameters: 3",
        "1000   \"Gain\"                       %            0  1 (100.0%)",
    };
    for (const char* text : expected) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text << "\n" << result.out;
    }
}

TEST(HostInfo, FailsWithOneLine) {
    const auto result = run("/nonexistent/Plug.vst3");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "veyra-host-info: plug-in not found: /nonexistent/Plug.vst3\n");
    // With no argument the status is 2, distinct from the 1 of a plug-in that isn't found.
    EXPECT_EQ(run("").status, 2);
}

}  // namespace
