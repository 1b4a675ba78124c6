#pragma once

#include <cstdint>
#include <cstdio>

namespace veyra::render {

// One redrawn line on a terminal; silent when disabled (not a terminal,
// short files, --quiet).
class ProgressBar {
public:
    ProgressBar(std::uint64_t total, bool enabled, std::FILE* out = stderr)
        : total_(total), enabled_(enabled && total > 0), out_(out) {}
    ~ProgressBar() { finish(); }
    void update(std::uint64_t done);
    void finish();

private:
    std::uint64_t total_;
    bool enabled_;
    std::FILE* out_;
    int shown_ = -1;
};

}  // namespace veyra::render
