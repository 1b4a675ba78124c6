#pragma once

#include <memory>
#include <string>

namespace veyra::kest {

class EditorCore;

// The editor's accessibility tree on the AT-SPI bus, over a private D-Bus
// connection of its own. Everything runs on the UI thread: the platform view
// calls pump() from its timer. Placeholder until the bus side lands: open()
// finds no bus.
class AtspiBridge {
public:
    // Null when no accessibility bus is reachable (the editor works as before).
    static std::unique_ptr<AtspiBridge> open(EditorCore& core);
    virtual ~AtspiBridge() = default;

    // Dispatches pending bus traffic without blocking.
    virtual void pump() = 0;
    // The object path of the editor's root accessible, for _XEMBED_AT_SPI_PATH.
    virtual std::string rootPath() const = 0;
    // The unique bus name of our connection.
    virtual std::string busName() const = 0;
};

}  // namespace veyra::kest
