#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace veyra::kest::testing {

// Lines from stdin without blocking the pump for longer than `timeoutMs`.
class LineReader {
public:
    // False at the end of input; `ready` tells whether `line` holds one.
    bool next(std::string& line, bool& ready, int timeoutMs) {
        ready = takeLine(line);
        if (ready) return true;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, timeoutMs) <= 0) return true;
        char chunk[512];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        ready = takeLine(line);
        return true;
    }

private:
    bool takeLine(std::string& line) {
        const std::size_t end = pending_.find('\n');
        if (end == std::string::npos) return false;
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
    }
    std::string pending_;
};

}  // namespace veyra::kest::testing
