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
#include "line_reader.h"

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

    testing::LineReader input;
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
