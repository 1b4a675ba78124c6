#pragma once

#include <memory>
#include <string>

namespace veyra::kest {

class EditorCore;

// The editor's accessibility tree on the AT-SPI bus, over a private D-Bus
// connection of its own. Everything runs on the UI thread: the platform view
// calls pump() from its timer, and the bus is only read and answered there.
// The bridge must be destroyed before the EditorCore it serves; destroying
// it takes the whole tree off the bus.
class AtspiBridge {
public:
    // Null when no accessibility bus is reachable (the editor works as
    // before). May block briefly while the session bus starts the bus.
    static std::unique_ptr<AtspiBridge> open(EditorCore& core);
    virtual ~AtspiBridge() = default;

    // Dispatches pending bus traffic without blocking, then tells clients
    // what changed in the editor since the last call.
    virtual void pump() = 0;
    // The object path of the editor's root accessible (the panel). A host's
    // socket finds it through _XEMBED_AT_SPI_PATH = busName() + ":" + rootPath().
    virtual std::string rootPath() const = 0;
    // The unique bus name of our connection.
    virtual std::string busName() const = 0;
};

}  // namespace veyra::kest
