// The editor's real view in an X11 window (DISPLAY must name a server with
// XTEST), attached as a host attaches it, its accessibility tree on the bus.
// Driven line by line on stdin by the X11 client test; positions are in
// design units of the current size.
//
//   raw I              -> "raw I VALUE"
//   origin             -> "origin X Y"        the view's top-left on the screen
//   pixel X Y          -> "pixel RRGGBB"      what the server shows there
//   drag X Y DX DY     -> "ok"                button 1 pressed at (X, Y), moved by (DX, DY), released
//   resize W           -> "ok"                the host gives the view W pixels of width
//   remove             -> "ok"                the host removes the view
//   quit
//
// Between commands the host's run loop fires the view's timer and fd handler.

// The editor's headers come first: Xlib defines None as a macro.
#include "editor/support/fake_bridge.h"
#include "editor/view/native_editor.h"
#include "editor/view/x11/x11_view_window.h"
#include "line_reader.h"
#include "support/view_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace veyra::kest;
using Steinberg::IPtr;
using Steinberg::ViewRect;

constexpr int kParentX = 37;
constexpr int kParentY = 23;

int heightFor(int width) { return static_cast<int>(std::lround(width * 614.0 / 1000.0)); }

}  // namespace

int main() {
    testing::FakeBridge bridge;
    testing::SpyRunLoop loop;
    testing::FakeFrame frame(&loop);
    testing::HostDisplay host(2000, heightFor(2000));
    XMoveWindow(host.display(), host.parent(), kParentX, kParentY);
    host.sync();

    IPtr<Steinberg::IPlugView> view = Steinberg::owned(create_native_editor(bridge, nullptr));
    auto* editor = static_cast<NativeEditor*>(view.get());
    view->setFrame(&frame);
    if (view->attached(host.parentHandle(), Steinberg::kPlatformTypeX11EmbedWindowID) != Steinberg::kResultTrue) {
        std::cout << "noattach" << std::endl;
        return 2;
    }
    const auto pump = [&](int times) {
        for (int i = 0; i < times; ++i) {
            loop.fire();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    pump(5);
    std::cout << "ready" << std::endl;

    const auto scale = [&] { return editor->core().viewWidth() / 1000.0; };
    const auto child = [&] { return editor->window() != nullptr ? editor->window()->window() : None; };

    testing::LineReader input;
    std::string line;
    for (;;) {
        bool ready = false;
        if (!input.next(line, ready, 4)) break;
        loop.fire();
        if (!ready) continue;

        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "raw") {
            std::size_t index = 0;
            words >> index;
            char text[64];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(bridge.getRaw(index)));
            std::cout << "raw " << index << ' ' << text << std::endl;
        } else if (command == "origin") {
            int x = 0;
            int y = 0;
            Window ignored = None;
            XTranslateCoordinates(host.display(), child(), DefaultRootWindow(host.display()), 0, 0, &x, &y, &ignored);
            std::cout << "origin " << x << ' ' << y << std::endl;
        } else if (command == "pixel") {
            double x = 0.0;
            double y = 0.0;
            words >> x >> y;
            char text[16];
            std::snprintf(text, sizeof text, "%06x",
                          host.pixel(child(), static_cast<int>(x * scale()), static_cast<int>(y * scale())));
            std::cout << "pixel " << text << std::endl;
        } else if (command == "drag") {
            double x = 0.0;
            double y = 0.0;
            double dx = 0.0;
            double dy = 0.0;
            words >> x >> y >> dx >> dy;
            const double s = scale();
            host.moveTo(child(), static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
            pump(3);
            XTestFakeButtonEvent(host.display(), 1, True, CurrentTime);
            host.sync();
            pump(3);
            constexpr int kSteps = 8;
            for (int i = 1; i <= kSteps; ++i) {
                host.moveTo(child(), static_cast<int>(std::lround((x + dx * i / kSteps) * s)),
                            static_cast<int>(std::lround((y + dy * i / kSteps) * s)));
                pump(2);
            }
            XTestFakeButtonEvent(host.display(), 1, False, CurrentTime);
            host.sync();
            pump(5);
            std::cout << "ok" << std::endl;
        } else if (command == "resize") {
            int width = 0;
            words >> width;
            ViewRect size(0, 0, width, heightFor(width));
            view->checkSizeConstraint(&size);
            XResizeWindow(host.display(), host.parent(), static_cast<unsigned>(size.getWidth()),
                          static_cast<unsigned>(size.getHeight()));
            host.sync();
            view->onSize(&size);
            pump(5);
            std::cout << "ok" << std::endl;
        } else if (command == "remove") {
            view->removed();
            host.sync();
            std::cout << "ok" << std::endl;
        } else if (command == "quit") {
            break;
        } else {
            std::cout << "unknown " << command << std::endl;
        }
        loop.fire();
    }
    if (editor->window() != nullptr) view->removed();
    view->setFrame(nullptr);
    view = nullptr;
    return host.errors() == 0 ? 0 : 3;
}
