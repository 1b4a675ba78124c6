/*
 * Gives each test an empty folder under the system's temporary path, named from the process ID,
 * suite and test, so test processes running at once do not share one.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder per test, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("veyra-render-") + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                           "-" + info->name();
        // Parameterised tests have '/' in their names, which would nest folders: "A/B" becomes
        // "A_B".
        for (char& c : name) {
            c = (c == '/') ? '_' : c;
        }
        folder_ = std::filesystem::temp_directory_path() / name;
        // A crashed run may have left files under a process ID now used again.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

public:
    std::string at(const std::string& name) const { return (folder_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator gives no fixed order, and tests compare against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

protected:
    std::filesystem::path folder_;
};
