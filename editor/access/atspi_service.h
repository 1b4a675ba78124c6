#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/access/accessible_element.h"
#include "editor/access/atspi_bridge.h"
#include "editor/access/atspi_change_tracker.h"
#include "editor/access/atspi_tree.h"

namespace veyra::kest::atspi {

// The editor's tree served on the accessibility bus over a connection of its
// own: an application root, the editor panel under it and one object per
// widget, answered from the editor's model at every call. Calls and replies
// run in a private main context that only pump() iterates, so every handler
// runs on the UI thread, between the editor's own events.
class AtspiService final : public AtspiBridge {
public:
    // Connects to the accessibility bus at `address` and registers with the
    // registry; null when the bus cannot be reached or refuses us.
    static std::unique_ptr<AtspiService> connect(EditorCore& core, const std::string& address);
    ~AtspiService() override;

    void pump() override;
    std::string rootPath() const override;
    std::string busName() const override;

private:
    AtspiService(EditorCore& core, GMainContext* context, GDBusConnection* connection, GDBusNodeInfo* info);
    bool registerObjects();
    void embed();

    // Dispatch from the bus library (the vtables call these).
    static gchar** enumerate(GDBusConnection*, const gchar* sender, const gchar* path, gpointer self);
    static GDBusInterfaceInfo** introspect(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* node,
                                           gpointer self);
    static const GDBusInterfaceVTable* dispatch(GDBusConnection*, const gchar* sender, const gchar* path,
                                                const gchar* interfaceName, const gchar* node, gpointer* outData,
                                                gpointer self);
    static void methodCall(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                           const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* getProperty(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                                 const gchar* property, GError** error, gpointer self);
    static gboolean setProperty(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interfaceName,
                                const gchar* property, GVariant* value, GError** error, gpointer self);
    static void embedded(GObject* source, GAsyncResult* result, gpointer self);

    // What one call sees: the node it is addressed to and the children now.
    struct Target {
        Node node;
        std::vector<AccessibleElement> children;
        const AccessibleElement* element = nullptr;  // element nodes that still exist
        std::size_t index = 0;                       // the element's position
    };
    Target target(const gchar* path, bool withFrames);
    std::vector<GDBusInterfaceInfo*> interfacesOf(const Target& target) const;

    void accessibleCall(const Target& target, const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation);
    void componentCall(const Target& target, const gchar* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation);
    void actionCall(const Target& target, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void socketCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    GVariant* accessibleProperty(const Target& target, const gchar* property);
    GVariant* valueProperty(const Target& target, const gchar* property);

    GVariant* reference(const std::string& name, const std::string& path) const;
    GVariant* elementReference(std::uint64_t token) const;
    GVariant* parentOf(const Target& target) const;
    StateSet statesOf(const Target& target) const;
    std::string nameOf(const Target& target) const;
    Role roleOfTarget(const Target& target) const;
    std::array<std::int32_t, 4> extentsOf(const Target& target, std::uint32_t coordType);
    std::array<std::int32_t, 4> panelExtents(std::uint32_t coordType) const;
    static std::array<std::int32_t, 4> elementExtents(const AccessibleElement& element, std::uint32_t coordType);
    double currentValue(const AccessibleElement& element) const;
    GVariant* cacheItem(GVariant* self, GVariant* parent, std::int32_t index, std::int32_t childCount,
                        const std::vector<const char*>& interfaces, const std::string& name, Role role,
                        const StateSet& states) const;
    GVariant* elementItem(const AccessibleElement& element, std::size_t index) const;
    GVariant* cacheItems();

    TreeReading reading();
    void emitChanges(const TreeReading& now);
    void emitEvent(const std::string& path, const char* interfaceName, const char* member, const char* detail,
                   std::int32_t detail1, std::int32_t detail2, GVariant* anyData);

    EditorCore& core_;
    GMainContext* context_;
    GDBusConnection* connection_;
    GDBusNodeInfo* info_;
    GCancellable* cancellable_;
    std::string uniqueName_;
    guint subtreeId_ = 0;
    guint cacheId_ = 0;
    // Where the registry put us (the desktop), and where a host's socket put
    // the panel when it embeds our window.
    std::string desktopName_ = kRegistryName;
    std::string desktopPath_ = kRootPath;
    std::string socketName_;
    std::string socketPath_;
    std::int32_t applicationId_ = 0;
    TreeReading last_;
    bool haveReading_ = false;
};

}  // namespace veyra::kest::atspi
