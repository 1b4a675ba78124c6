// An editor on the accessibility bus with no window, driven line by line on
// stdin by the AT-SPI client test; answers one line per command on stdout.
//
//   raw I            -> "raw I VALUE"        the parameter as the host holds it
//   set I V          -> "ok"                 host automation
//   undo             -> "undo N"             recorded undo entries
//   key CODE CMD SHIFT -> "ok"              a translated key
//   resize W H       -> "ok"                 the view's new size in pixels
//   origin X Y       -> "ok"                 where the view is on the screen
//   detach           -> "ok"                 the view is removed, the bridge stays
//   remove           -> "ok"                 the bridge is closed
//   quit
//
// Between commands it pumps the bus every few milliseconds, as the view's
// timer does.

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "editor/access/atspi_bridge.h"
#include "editor/core/editor_core.h"
#include "editor/core/editor_platform.h"
#include "editor/support/fake_bridge.h"

namespace {

using namespace veyra::kest;

class FixedPlatform : public EditorPlatform {
public:
    void takeFocus() override {}
    bool screenOrigin(double& x, double& y) const override {
        x = originX;
        y = originY;
        return true;
    }
    bool shiftHeld() const override { return false; }
    double originX = 100.0;
    double originY = 50.0;
};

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

}  // namespace

int main() {
    testing::FakeBridge host;
    FixedPlatform platform;
    auto core = std::make_unique<EditorCore>(host);
    core->setPlatform(&platform);
    core->setViewSize(1000, 614);

    std::unique_ptr<AtspiBridge> bus = AtspiBridge::open(*core);
    if (!bus) {
        std::cout << "nobus" << std::endl;
        return 2;
    }
    std::cout << "ready " << bus->busName() << ' ' << bus->rootPath() << std::endl;

    LineReader input;
    std::string line;
    for (;;) {
        bool ready = false;
        if (!input.next(line, ready, 5)) break;
        if (bus) bus->pump();
        if (!ready) continue;

        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "raw") {
            std::size_t index = 0;
            words >> index;
            char text[64];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(host.getRaw(index)));
            std::cout << "raw " << index << ' ' << text << std::endl;
        } else if (command == "set") {
            std::size_t index = 0;
            float value = 0.0f;
            words >> index >> value;
            host.set(index, value);
            std::cout << "ok" << std::endl;
        } else if (command == "undo") {
            std::cout << "undo " << core->undoHistory().size() << std::endl;
        } else if (command == "key") {
            int code = 0;
            int command = 0;
            int shift = 0;
            words >> code >> command >> shift;
            core->key(code, command != 0, shift != 0);
            std::cout << "ok" << std::endl;
        } else if (command == "resize") {
            int width = 0;
            int height = 0;
            words >> width >> height;
            core->resized(width, height);
            std::cout << "ok" << std::endl;
        } else if (command == "origin") {
            words >> platform.originX >> platform.originY;
            std::cout << "ok" << std::endl;
        } else if (command == "detach") {
            core->setPlatform(nullptr);
            core->detach();
            std::cout << "ok" << std::endl;
        } else if (command == "remove") {
            bus.reset();
            std::cout << "ok" << std::endl;
        } else if (command == "quit") {
            break;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
        if (bus) bus->pump();
    }
    bus.reset();
    return 0;
}
