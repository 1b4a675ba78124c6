/*
 * Presents the editor to assistive technology as a small tree of D-Bus objects: an application,
 * one panel under it, and the panel's elements. connect() opens the bus on a private main context,
 * registers the objects and starts embedding; after that nothing happens until pump() runs. Each
 * pump answers waiting calls, then compares a fresh reading of the elements with last_ and emits
 * the differences as signals. Calls resolve their object path through target(), which reads the
 * elements from the core anew, so no element object is kept between calls and a vanished element
 * answers as defunct.
 */
#include "editor/access/atspi_service.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "editor/access/atspi_introspection.h"
#include "editor/access/utf8_text.h"
#include "editor/core/editor_core.h"
#include "shell/controller/editor_bridge.h"

namespace veyra::kest::atspi {

namespace {

// Standard D-Bus error names, which the client sees in place of a reply.
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
// Shared by the Locale property and GetLocale, so both give the same answer.
constexpr const char* kLocale = "en";
constexpr const char* kToolkitName = "Veyra editor";
constexpr const char* kToolkitVersion = "1.0";
// Bus traffic handled per pump at most, so a flood cannot stall the UI.
constexpr int kDispatchLimit = 256;
// A value on the wire, fixed by the AT-SPI layer enumeration; it must not be renumbered.
constexpr std::uint32_t kLayerWidget = 3;

// The numbers arrive from clients as the coord_type argument, so they are fixed by the protocol.
// checkedCoord() takes parent as the upper bound, which means the values have to stay contiguous
// with parent last.
enum class Coord : std::uint32_t { screen = 0, window = 1, parent = 2 };

// Runs a handler for the bus library, which is C:
// nothing may unwind through it.
template <typename Body>
void guarded(GDBusMethodInvocation* invocation, Body&& body) {
    // The body has to answer the invocation once on each path. Answering hands the invocation over
    // to the bus library, so the reply must be the last thing a handler does: a throw after it
    // would make the catch below answer a second time.
    try {
        body();
    } catch (...) {
        g_dbus_method_invocation_return_dbus_error(invocation, kFailed, "internal error");
    }
}

// Takes {x, y, width, height} and treats the right and bottom edges as outside: with {10, 20, 30,
// 40}, x = 39 is in and x = 40 is not. An empty rectangle therefore contains no point at all.
bool inside(const std::array<std::int32_t, 4>& r, std::int32_t x, std::int32_t y) noexcept {
    // Widened to 64 bits because an edge can pass the 32-bit range: x = 2147483600 with width 100
    // ends at 2147483700, beyond 2147483647, and a 32-bit sum would overflow.
    const std::int64_t px = x;
    const std::int64_t py = y;
    return px >= r[0] && py >= r[1] && px < std::int64_t{r[0]} + r[2] && py < std::int64_t{r[1]} + r[3];
}

// Returns a floating variant that the container it is put into takes over. The builder is given
// the full type, so an empty list still yields a valid empty array.
GVariant* stringArray(const std::vector<const char*>& names) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const char* name : names) g_variant_builder_add(&builder, "s", name);
    return g_variant_builder_end(&builder);
}

// Sends the state words in the order the set stores them, as the array of unsigned integers that
// GetState and the cache items both use.
GVariant* stateArray(const StateSet& states) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("au"));
    for (std::uint32_t word : states) g_variant_builder_add(&builder, "u", word);
    return g_variant_builder_end(&builder);
}

// "bus-name:/object/path", as a host's socket names itself.
bool splitSocketId(std::string_view id, std::string& name, std::string& path) {
    // The search starts at index 1 to step over a leading colon. For ":1.42:/org/host" it finds
    // index 5, which gives the name ":1.42" and the path "/org/host". An empty id finds nothing
    // and is refused.
    const std::size_t colon = id.find(':', 1);  // unique names begin with ':'
    if (colon == std::string_view::npos) return false;
    // Both outputs are overwritten before they are checked, so after a false return they may hold
    // rejected text. Callers should pass temporaries and keep them only on true, as socketCall()
    // does.
    name.assign(id.substr(0, colon));
    path.assign(id.substr(colon + 1));
    return g_dbus_is_name(name.c_str()) && g_variant_is_object_path(path.c_str());
}

}  // namespace

// Returns null for an empty or malformed address, XML that does not parse, a bus that cannot be
// reached, or a failed registration; the caller then simply has no service. On success the caller
// owns the service and has to call pump() regularly, since nothing else runs the private context.
std::unique_ptr<AtspiService> AtspiService::connect(EditorCore& core, const std::string& address) {
    if (address.empty() || !g_dbus_is_address(address.c_str())) return nullptr;
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspectionXml(), &error);
    if (info == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }

    // Everything the connection dispatches to us goes to this context: the
    // calls of registered objects and the replies of our own calls.
    GMainContext* context = g_main_context_new();
    // GDBus delivers callbacks to the context that is the thread's default when a call is started
    // or an object registered. The push must therefore come before the connection is made and stay
    // in force through registerObjects() and embed(); otherwise the callbacks would go to a
    // context that pump() does not run.
    g_main_context_push_thread_default(context);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    if (connection == nullptr) {
        g_main_context_pop_thread_default(context);
        // Runs whatever the failed attempt left queued on the private context before the context
        // is dropped.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_unref(context);
        g_dbus_node_info_unref(info);
        return nullptr;
    }
    // With exit-on-close set, GLib would end the whole process when the bus goes away; the editor
    // has to outlive its accessibility bus.
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    // From here the service owns the context, the connection and the parsed XML, and its
    // destructor releases all three, so the later exits in this function free nothing by hand.
    std::unique_ptr<AtspiService> service(new AtspiService(core, context, connection, info));
    const bool registered = service->registerObjects();
    // Embedding comes after registration because the registry may call our objects as soon as it
    // learns of them.
    if (registered) service->embed();
    // Popped on success and failure alike, and before the early return: the destructor pushes the
    // context again for its own use, and pushes and pops have to pair up.
    g_main_context_pop_thread_default(context);
    if (!registered) return nullptr;  // the destructor closes and drains
    return service;
}

// Takes over the references to context, connection and info without adding its own. It neither
// registers nor embeds anything; connect() does that once the object exists, because the callbacks
// need a complete service as their user data.
AtspiService::AtspiService(EditorCore& core, GMainContext* context, GDBusConnection* connection, GDBusNodeInfo* info)
    : core_(core), context_(context), connection_(connection), info_(info), cancellable_(g_cancellable_new()) {
    // The bus may have assigned no name, which GLib reports as null; a std::string cannot be built
    // from that, so it becomes an empty string.
    const gchar* unique = g_dbus_connection_get_unique_name(connection_);
    uniqueName_ = unique != nullptr ? unique : "";
    // The elements present at start are the baseline, so the first pump() reports only what
    // changed since, not every existing element as an addition. Clients learn of the initial
    // elements by asking, for instance through GetItems.
    last_ = reading();
    haveReading_ = true;
}

// The order matters: cancel the outstanding Embed call, withdraw the objects, close the
// connection, then run the context so that late callbacks finish while their user data still
// exists. Only after that are the context and the other references released.
AtspiService::~AtspiService() {
    g_main_context_push_thread_default(context_);
    // Makes a pending Embed finish with an error, so that embedded() returns before it uses the
    // service pointer.
    g_cancellable_cancel(cancellable_);
    // An id of 0 means the registration never succeeded. The destructor also runs after a
    // registerObjects() that stopped half-way, so each id is checked on its own.
    if (subtreeId_ != 0) g_dbus_connection_unregister_subtree(connection_, subtreeId_);
    if (cacheId_ != 0) g_dbus_connection_unregister_object(connection_, cacheId_);
    // Our unique name leaves the bus with the connection; the registry takes
    // that as the application's end and tells its clients.
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    // Lets the cancelled call and other queued callbacks complete without blocking. The bound
    // keeps a busy context from holding up shutdown indefinitely.
    for (int i = 0; i < kDispatchLimit && g_main_context_iteration(context_, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
    g_dbus_node_info_unref(info_);
    g_main_context_unref(context_);
}

// Registers two things: a subtree that serves the application, the panel and all elements through
// callbacks, and one fixed object for the cache. If the second fails, the subtree stays registered
// until the destructor withdraws it.
bool AtspiService::registerObjects() {
    static const GDBusSubtreeVTable subtree{
        &AtspiService::enumerate, &AtspiService::introspect, &AtspiService::dispatch, {}};
    static const GDBusInterfaceVTable calls{
        &AtspiService::methodCall, &AtspiService::getProperty, &AtspiService::setProperty, {}};
    GError* error = nullptr;
    // Dispatching to unenumerated nodes lets calls through for paths that enumerate() does not
    // list. Without it, a client still holding the path of a vanished element would get an error
    // from the library and not the defunct answer that target() and statesOf() provide.
    subtreeId_ =
        g_dbus_connection_register_subtree(connection_, kAccessiblePrefix, &subtree,
                                           G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this, nullptr, &error);
    g_clear_error(&error);
    if (subtreeId_ == 0) return false;
    cacheId_ = g_dbus_connection_register_object(
        connection_, kCachePath, g_dbus_node_info_lookup_interface(info_, kCache), &calls, this, nullptr, &error);
    g_clear_error(&error);
    return cacheId_ != 0;
}

// Sends our own (bus name, root path) pair and expects one reference of the same shape back, which
// embedded() stores as the application's parent. The declared reply type makes the library turn an
// answer of another shape into an error.
void AtspiService::embed() {
    // Asynchronous: the registry sets our Id while it handles Embed, and that
    // call can only be answered from pump().
    g_dbus_connection_call(connection_, kRegistryName, kRootPath, kSocket, "Embed",
                           g_variant_new("((so))", uniqueName_.c_str(), kRootPath), G_VARIANT_TYPE("((so))"),
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, &AtspiService::embedded, this);
}

// Runs from the private context once the Embed reply, an error or a cancellation arrives. After a
// failure the desktop reference keeps its earlier value, and the objects go on answering calls.
void AtspiService::embedded(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        // Cancelled means the service is being destroyed: do not touch it.
        g_clear_error(&error);
        return;
    }
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    // The ampersands ask for pointers into the reply, not copies. The assignments to the
    // std::string members below must come before the unref, after which both pointers dangle.
    g_variant_get(reply, "((&s&o))", &name, &path);
    auto* service = static_cast<AtspiService*>(self);
    service->desktopName_ = name;
    service->desktopPath_ = path;
    g_variant_unref(reply);
}

// To be called repeatedly by the owner. It never waits, since each iteration is asked not to block
// and the loop ends when nothing was dispatched. Calls are handled before the new reading is
// taken, so a value or state altered by a client's own call is announced in the same pump.
void AtspiService::pump() {
    g_main_context_push_thread_default(context_);
    for (int i = 0; i < kDispatchLimit && g_main_context_iteration(context_, FALSE); ++i) {
    }
    g_main_context_pop_thread_default(context_);
    emitChanges(reading());
}

// Gives the path of the panel, not that of the application object above it.
std::string AtspiService::rootPath() const { return kPanelPath; }

// May be empty if the bus assigned no unique name.
std::string AtspiService::busName() const { return uniqueName_; }

// ---- the tree

AtspiService::Target AtspiService::target(const gchar* path, bool withFrames) {
    // Resolves an object path to a node plus the current elements. Only panels and elements need
    // the list, so other kinds skip reading it. t.element points into t.children, so it is good
    // only as long as the Target it belongs to, and a Target should not be copied.
    Target t;
    t.node = nodeAt(path != nullptr ? path : "");
    if (t.node.kind == NodeKind::panel || t.node.kind == NodeKind::element)
        t.children = withFrames ? core_.accessibilityChildren() : core_.accessibilityElements(false);
    // A token no longer in the list leaves t.element null. That is how the other methods recognise
    // a vanished widget, so each of them tests the pointer before using it.
    if (t.node.kind == NodeKind::element) {
        if (const auto index = indexOf(t.children, t.node.token)) {
            t.index = *index;
            t.element = &t.children[*index];
        }
    }
    return t;
}

// Decides which interfaces an object exports. An empty result, as for an unknown path, makes
// introspect() report that there is no such object. The pointers are borrowed from info_ and carry
// no reference of their own.
std::vector<GDBusInterfaceInfo*> AtspiService::interfacesOf(const Target& t) const {
    std::vector<const char*> names;
    switch (t.node.kind) {
        case NodeKind::application:
            names = {kAccessible, kApplication};
            break;
        case NodeKind::panel:
            names = {kAccessible, kComponent, kSocket};
            break;
        case NodeKind::element:
            // An element whose widget is gone still answers as a defunct object.
            names = t.element != nullptr ? elementInterfaces(*t.element) : std::vector<const char*>{kAccessible};
            break;
        case NodeKind::unknown:
            break;
    }
    std::vector<GDBusInterfaceInfo*> infos;
    // The lookup returns null for a name that the introspection XML does not declare, and
    // GetInterfaces reads the name through these pointers unchecked. Each name listed above must
    // therefore exist in the XML.
    for (const char* name : names) infos.push_back(g_dbus_node_info_lookup_interface(info_, name));
    return infos;
}

// Builds the (bus name, object path) pair by which AT-SPI refers to objects. The result is
// floating: whichever container or reply receives it takes ownership, so it should be used exactly
// once.
GVariant* AtspiService::reference(const std::string& name, const std::string& path) const {
    return g_variant_new("(so)", name.c_str(), path.c_str());
}

GVariant* AtspiService::elementReference(std::uint64_t token) const {
    return reference(uniqueName_, elementPath(token));
}

// Walks one step up the tree: element to panel, panel to the host's socket if one has announced
// itself and otherwise to our application object, application to the desktop the registry
// returned. Vanished and unknown nodes get the null reference. cacheItems() repeats these choices
// and has to be kept in step.
GVariant* AtspiService::parentOf(const Target& t) const {
    switch (t.node.kind) {
        case NodeKind::application:
            return reference(desktopName_, desktopPath_);
        case NodeKind::panel:
            if (!socketName_.empty()) return reference(socketName_, socketPath_);
            return reference(uniqueName_, kRootPath);
        case NodeKind::element:
            if (t.element != nullptr) return reference(uniqueName_, kPanelPath);
            break;
        case NodeKind::unknown:
            break;
    }
    return reference("", kNullPath);
}

// An attached platform is what counts as showing. Elements that are gone and unknown paths fall
// out of the switch and are reported as defunct, which tells a client to drop its reference.
StateSet AtspiService::statesOf(const Target& t) const {
    const bool showing = core_.platform() != nullptr;
    switch (t.node.kind) {
        case NodeKind::application:
            return StateSet{};
        case NodeKind::panel:
            return panelStates(showing);
        case NodeKind::element:
            if (t.element != nullptr) return elementStates(*t.element, showing, t.element->token == core_.focusId());
            break;
        case NodeKind::unknown:
            break;
    }
    return defunctStates();
}

// Labels are wide strings while D-Bus strings must be UTF-8, hence the conversion. A vanished
// element has an empty name.
std::string AtspiService::nameOf(const Target& t) const {
    switch (t.node.kind) {
        case NodeKind::application:
            return kApplicationName;
        case NodeKind::panel:
            return kPanelName;
        case NodeKind::element:
            if (t.element != nullptr) return utf8FromWide(t.element->label);
            break;
        case NodeKind::unknown:
            break;
    }
    return {};
}

// A role has to be returned even for a vanished element, whose real role can no longer be looked
// up. Such objects report pushButton, and the defunct state is what marks them as gone.
Role AtspiService::roleOfTarget(const Target& t) const {
    switch (t.node.kind) {
        case NodeKind::application:
            return Role::application;
        case NodeKind::panel:
            return Role::panel;
        case NodeKind::element:
            if (t.element != nullptr) return roleOf(t.element->role);
            break;
        case NodeKind::unknown:
            break;
    }
    return Role::pushButton;
}

// Expects a Target read with frames. The application object and vanished elements have no area and
// yield an empty rectangle.
std::array<std::int32_t, 4> AtspiService::extentsOf(const Target& t, std::uint32_t coordType) {
    if (t.node.kind == NodeKind::panel) return panelExtents(coordType);
    if (t.element == nullptr) return {0, 0, 0, 0};
    return elementExtents(*t.element, coordType);
}

std::array<std::int32_t, 4> AtspiService::panelExtents(std::uint32_t coordType) const {
    // A negative view size is raised to 0, so clients never receive a negative width or height.
    const std::int32_t w = std::max(0, core_.viewWidth());
    const std::int32_t h = std::max(0, core_.viewHeight());
    // In window and parent coordinates the panel starts at the origin, because the view is treated
    // as the window. Only screen coordinates need the platform.
    if (coordType != static_cast<std::uint32_t>(Coord::screen)) return {0, 0, w, h};
    double x = 0.0;
    double y = 0.0;
    EditorPlatform* platform = core_.platform();
    // Without a known screen position the whole rectangle is empty. Returning the size at 0, 0
    // would claim a place on the screen that the panel may not occupy.
    if (platform == nullptr || !platform->screenOrigin(x, y)) return {0, 0, 0, 0};
    // The origin goes through the same conversion as the element frames, so the panel and its
    // elements turn into pixels by one rule. The zero size is unused; width and height come from
    // the view.
    const auto origin = pixelExtents(Gdiplus::RectF{static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f});
    return {origin[0], origin[1], w, h};
}

std::array<std::int32_t, 4> AtspiService::elementExtents(const AccessibleElement& element, std::uint32_t coordType) {
    // The view is the window as far as the editor knows, and it is also the
    // elements' parent.
    return pixelExtents(coordType == static_cast<std::uint32_t>(Coord::screen) ? element.frame : element.viewFrame);
}

// Call this only for elements with hasValue set, as both callers do, since param is used as a
// parameter index.
double AtspiService::currentValue(const AccessibleElement& element) const {
    const double n = core_.bridge().getNormalized(static_cast<std::size_t>(element.param));
    // The finite test is needed besides the clamp, because clamping NaN gives NaN back. So 1.2 is
    // reported as 1.0 and -0.1 as 0.0, while NaN and both infinities become 0.0.
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

// ---- calls

gchar** AtspiService::enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    // Lists the node names below the prefix, for clients that browse the bus. The library frees
    // the strings and the array, so both are allocated with GLib. As it is C code, exceptions are
    // caught here.
    try {
        auto* service = static_cast<AtspiService*>(self);
        const std::vector<AccessibleElement> children = service->core_.accessibilityElements(false);
        // Three extra slots: "root", "panel" and the terminating null that g_new0 leaves in place.
        // Two elements give five slots, with names at 0 to 3 and the null at 4.
        gchar** names = g_new0(gchar*, children.size() + 3);
        names[0] = g_strdup("root");
        names[1] = g_strdup("panel");
        // The library wants names relative to the subtree, so the prefix and the slash after it
        // are skipped in each element path.
        const std::size_t prefix = std::strlen(kAccessiblePrefix) + 1;
        for (std::size_t i = 0; i < children.size(); ++i)
            names[i + 2] = g_strdup(elementPath(children[i].token).c_str() + prefix);
        return names;
    } catch (...) {
        return nullptr;
    }
}

GDBusInterfaceInfo** AtspiService::introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node,
                                              gpointer self) {
    // A null node stands for the subtree's own root path, where no object lives.
    if (node == nullptr) return nullptr;
    try {
        auto* service = static_cast<AtspiService*>(self);
        const std::string path = std::string(kAccessiblePrefix) + "/" + node;
        // Frames are not requested, since the choice of interfaces needs only the node kind and
        // the element itself.
        const std::vector<GDBusInterfaceInfo*> infos = service->interfacesOf(service->target(path.c_str(), false));
        if (infos.empty()) return nullptr;
        // The bus library unrefs each entry and frees the array.
        GDBusInterfaceInfo** out = g_new0(GDBusInterfaceInfo*, infos.size() + 1);
        for (std::size_t i = 0; i < infos.size(); ++i) out[i] = g_dbus_interface_info_ref(infos[i]);
        return out;
    } catch (...) {
        return nullptr;
    }
}

// The same table and user data serve every node, because the handlers receive the object path and
// resolve it themselves. The table is static since its address is used after this function has
// returned.
const GDBusInterfaceVTable* AtspiService::dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                                   const gchar*, gpointer* outData, gpointer self) {
    static const GDBusInterfaceVTable calls{
        &AtspiService::methodCall, &AtspiService::getProperty, &AtspiService::setProperty, {}};
    *outData = self;
    return &calls;
}

// Entry point for method calls on both the subtree and the cache object. It picks the handler by
// interface; the handler then picks by method name and sends the reply. The bus library has
// already matched the arguments to the XML, so handlers unpack them without checking types.
void AtspiService::methodCall(GDBusConnection*, const gchar*, const gchar* path, const gchar* interfaceName,
                              const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                              gpointer self) {
    auto* service = static_cast<AtspiService*>(self);
    guarded(invocation, [&] {
        const std::string_view iface = interfaceName;
        const std::string_view name = method;
        // The cache and the socket are served before target() runs, since neither needs a resolved
        // node. For the socket no path check is needed because interfacesOf() offers that
        // interface on the panel alone.
        if (iface == kCache && name == "GetItems") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@a((so)(so)(so)iiassusau))", service->cacheItems()));
            return;
        }
        if (iface == kSocket) {
            service->socketCall(method, parameters, invocation);
            return;
        }
        // Only Component calls look at positions, so only they ask for the children with frames. A
        // handler for another interface that starts to use extents would need this condition
        // widened.
        const Target t = service->target(path, iface == kComponent);
        if (iface == kAccessible) {
            service->accessibleCall(t, method, parameters, invocation);
        } else if (iface == kComponent) {
            service->componentCall(t, method, parameters, invocation);
        } else if (iface == kAction) {
            service->actionCall(t, method, parameters, invocation);
        } else if (iface == kApplication && name == "GetLocale") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", kLocale));
        } else if (iface == kApplication && name == "GetApplicationBusAddress") {
            // No peer-to-peer server: clients stay on the bus.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ""));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "no such method");
        }
    });
}

void AtspiService::accessibleCall(const Target& t, const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation) {
    const std::string_view name = method;
    if (name == "GetChildAtIndex") {
        gint32 index = 0;
        g_variant_get(parameters, "(i)", &index);
        // The application has exactly one child, the panel, at index 0. Elements have none, so for
        // them each index ends in the error below.
        if (t.node.kind == NodeKind::application && index == 0) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@(so))", reference(uniqueName_, kPanelPath)));
        } else if (t.node.kind == NodeKind::panel && index >= 0 &&
                   static_cast<std::size_t>(index) < t.children.size()) {
            g_dbus_method_invocation_return_value(
                invocation,
                g_variant_new("(@(so))", elementReference(t.children[static_cast<std::size_t>(index)].token)));
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, "no child at this index");
        }
    } else if (name == "GetChildren") {
        // Elements and vanished objects fall through both conditions and answer with an empty
        // array, in agreement with a ChildCount of 0.
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(so)"));
        if (t.node.kind == NodeKind::application)
            g_variant_builder_add_value(&builder, reference(uniqueName_, kPanelPath));
        if (t.node.kind == NodeKind::panel)
            for (const AccessibleElement& child : t.children)
                g_variant_builder_add_value(&builder, elementReference(child.token));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(so))", &builder));
    } else if (name == "GetIndexInParent") {
        // -1 stands for no position and remains for the application and for vanished elements. The
        // panel is its parent's first child, and an element reports its place in the list just
        // read.
        gint32 index = -1;
        if (t.node.kind == NodeKind::panel) index = 0;
        if (t.element != nullptr) index = static_cast<gint32>(t.index);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", index));
    } else if (name == "GetRelationSet") {
        // No relations are offered. The element type is spelled out because an empty array has no
        // members from which it could be inferred.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(@a(ua(so)))", g_variant_new_array(G_VARIANT_TYPE("(ua(so))"), nullptr, 0)));
    } else if (name == "GetRole") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u)", static_cast<std::uint32_t>(roleOfTarget(t))));
    } else if (name == "GetRoleName" || name == "GetLocalizedRoleName") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", roleName(roleOfTarget(t))));
    } else if (name == "GetState") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@au)", stateArray(statesOf(t))));
    } else if (name == "GetAttributes") {
        GVariantBuilder builder;
        // The dictionary stays empty unless the element has a value. The builder needs its type up
        // front for that case too, as the reply must still be an a{ss}.
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        // Screen readers speak "valuetext" in place of the bare number.
        if (t.element != nullptr && t.element->hasValue)
            g_variant_builder_add(&builder, "{ss}", "valuetext", utf8FromWide(t.element->value).c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{ss})", &builder));
    } else if (name == "GetApplication") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(so))", reference(uniqueName_, kRootPath)));
    } else if (name == "GetInterfaces") {
        // Socket is how a host embeds us, not something clients use; the
        // client library warns about names it does not know.
        std::vector<const char*> names;
        for (GDBusInterfaceInfo* info : interfacesOf(t))
            if (std::string_view(info->name) != kSocket) names.push_back(info->name);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", stringArray(names)));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "no such method");
    }
}

// Answers geometry questions. Position and hit tests take the coordinate type from the client, and
// it is checked before any extents are computed.
void AtspiService::componentCall(const Target& t, const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation) {
    const std::string_view name = method;
    // Sends the error reply itself when it returns false, so the caller must return at once and
    // not answer again. Values 0 to 2 pass; 3 and above are refused.
    const auto checkedCoord = [&](std::uint32_t coord) {
        if (coord <= static_cast<std::uint32_t>(Coord::parent)) return true;
        g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, "unknown coordinate type");
        return false;
    };
    if (name == "GetExtents") {
        guint32 coord = 0;
        g_variant_get(parameters, "(u)", &coord);
        if (!checkedCoord(coord)) return;
        const auto r = extentsOf(t, coord);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("((iiii))", r[0], r[1], r[2], r[3]));
    } else if (name == "GetPosition") {
        guint32 coord = 0;
        g_variant_get(parameters, "(u)", &coord);
        if (!checkedCoord(coord)) return;
        const auto r = extentsOf(t, coord);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ii)", r[0], r[1]));
    } else if (name == "GetSize") {
        // GetSize carries no coordinate type. Window coordinates are used because the panel's size
        // in them does not depend on a screen origin being available, whereas a failed screen
        // lookup yields 0 by 0.
        const auto r = extentsOf(t, static_cast<std::uint32_t>(Coord::window));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ii)", r[2], r[3]));
    } else if (name == "Contains") {
        gint32 x = 0;
        gint32 y = 0;
        guint32 coord = 0;
        g_variant_get(parameters, "(iiu)", &x, &y, &coord);
        if (!checkedCoord(coord)) return;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", inside(extentsOf(t, coord), x, y)));
    } else if (name == "GetAccessibleAtPoint") {
        gint32 x = 0;
        gint32 y = 0;
        guint32 coord = 0;
        g_variant_get(parameters, "(iiu)", &x, &y, &coord);
        if (!checkedCoord(coord)) return;
        GVariant* found = nullptr;
        // Only the panel has children to find; an element or vanished object answers with the null
        // reference.
        if (t.node.kind == NodeKind::panel) {
            // The topmost is the last drawn, as for the pointer.
            for (std::size_t i = t.children.size(); i-- > 0 && found == nullptr;)
                if (inside(elementExtents(t.children[i], coord), x, y)) found = elementReference(t.children[i].token);
        }
        // D-Bus has no null object, so a miss is sent as an empty bus name with the null path.
        if (found == nullptr) found = reference("", kNullPath);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(so))", found));
    } else if (name == "GetLayer") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kLayerWidget));
    } else if (name == "GetMDIZOrder") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(n)", static_cast<gint16>(-1)));
    } else if (name == "GetAlpha") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(d)", 1.0));
    } else {
        // GrabFocus, SetExtents, SetPosition, SetSize, ScrollTo, ScrollToPoint:
        // the editor's layout is fixed and its focus follows its own keys.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    }
}

// Actions are addressed by their position in actionsOf(), which is also the order GetActions lists
// them in. The list is rebuilt for each call, so an index refers to what the element offers now.
void AtspiService::actionCall(const Target& t, const gchar* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation) {
    const std::string_view name = method;
    // Handled apart from the rest because it takes no argument, while the unpacking below expects
    // an index.
    if (name == "GetActions") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sss)"));
        if (t.element != nullptr)
            for (AccessibilityAction action : actionsOf(*t.element))
                g_variant_builder_add(&builder, "(sss)", actionName(action), actionDescription(action), "");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &builder));
        return;
    }
    gint32 index = -1;
    g_variant_get(parameters, "(i)", &index);
    const std::vector<AccessibilityAction> actions =
        t.element != nullptr ? actionsOf(*t.element) : std::vector<AccessibilityAction>{};
    // A vanished element has an empty action list, so valid also implies that t.element is not
    // null. DoAction depends on this when it reads the token.
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < actions.size();
    // For a bad index, press only fills the variable; each use below tests valid before the action
    // is performed or named.
    const AccessibilityAction action = valid ? actions[static_cast<std::size_t>(index)] : AccessibilityAction::press;
    if (name == "DoAction") {
        // A bad index or an action the core turns down is reported as false, not as a D-Bus error.
        const bool done = valid && core_.accessibilityAction(t.element->token, action, nullptr);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", done));
    } else if (name == "GetName" || name == "GetLocalizedName") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", valid ? actionName(action) : ""));
    } else if (name == "GetDescription") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", valid ? actionDescription(action) : ""));
    } else if (name == "GetKeyBinding") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ""));
    } else {
        g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "no such method");
    }
}

void AtspiService::socketCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (std::string_view(method) != "Embedded") {
        g_dbus_method_invocation_return_dbus_error(invocation, kUnknownMethod, "no such method");
        return;
    }
    // A host's socket took our window in: its object becomes the panel's parent.
    const gchar* id = nullptr;
    // Points into the parameters and is not freed; splitSocketId() copies what it needs.
    g_variant_get(parameters, "(&s)", &id);
    std::string name;
    std::string path;
    // Parsed into locals, so a malformed id leaves the parent stored earlier untouched.
    if (!splitSocketId(id, name, path)) {
        g_dbus_method_invocation_return_dbus_error(invocation, kInvalidArgs, "expected bus-name:/object/path");
        return;
    }
    // From now on parentOf() and cacheItems() name the host's object as the panel's parent. A
    // later Embedded call replaces it.
    socketName_ = std::move(name);
    socketPath_ = std::move(path);
    // A null body sends an empty reply, as the method declares no out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The library expects either a value or a null with error set, never neither. The helpers just
// return null for what they cannot answer, and the check at the end turns that into an error.
GVariant* AtspiService::getProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interfaceName,
                                    const gchar* property, GError** error, gpointer self) {
    auto* service = static_cast<AtspiService*>(self);
    try {
        const std::string_view iface = interfaceName;
        const std::string_view name = property;
        GVariant* value = nullptr;
        // Application properties come from constants and applicationId_, so the elements are not
        // read for them.
        if (iface == kApplication) {
            if (name == "ToolkitName") value = g_variant_new_string(kToolkitName);
            if (name == "Version") value = g_variant_new_string(kToolkitVersion);
            if (name == "AtspiVersion") value = g_variant_new_string("2.1");
            if (name == "Id") value = g_variant_new_int32(service->applicationId_);
        } else {
            const Target t = service->target(path, false);
            if (iface == kAccessible) value = service->accessibleProperty(t, property);
            if (iface == kValue) value = service->valueProperty(t, property);
            if (iface == kAction && name == "NActions")
                value =
                    g_variant_new_int32(t.element != nullptr ? static_cast<gint32>(actionsOf(*t.element).size()) : 0);
        }
        if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
        return value;
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "internal error");
        return nullptr;
    }
}

// Returns null for an unknown name, which getProperty() reports as an error. Vanished elements
// still answer, with an empty name, the null parent and no children.
GVariant* AtspiService::accessibleProperty(const Target& t, const gchar* property) {
    const std::string_view name = property;
    if (name == "Name") return g_variant_new_string(nameOf(t).c_str());
    if (name == "Description" || name == "HelpText") return g_variant_new_string("");
    if (name == "Parent") return parentOf(t);
    // Must agree with what GetChildren returns: one for the application, the element count for the
    // panel, none for elements.
    if (name == "ChildCount") {
        gint32 count = 0;
        if (t.node.kind == NodeKind::application) count = 1;
        if (t.node.kind == NodeKind::panel) count = static_cast<gint32>(t.children.size());
        return g_variant_new_int32(count);
    }
    if (name == "Locale") return g_variant_new_string(kLocale);
    if (name == "AccessibleId") {
        if (t.node.kind == NodeKind::panel) return g_variant_new_string("editor");
        // The id is the last part of the object path, the same text that enumerate() lists. It is
        // derived from the token, so it stays the same when the element moves within the list.
        if (t.element != nullptr) {
            const std::string path = elementPath(t.element->token);
            return g_variant_new_string(path.c_str() + std::strlen(kAccessiblePrefix) + 1);
        }
        return g_variant_new_string("");
    }
    return nullptr;
}

GVariant* AtspiService::valueProperty(const Target& t, const gchar* property) {
    // A vanished element or one without a value makes each Value property an error, where a
    // made-up 0 could be taken for a real reading.
    if (t.element == nullptr || !t.element->hasValue) return nullptr;
    const std::string_view name = property;
    // Normalized: every parameter reads 0..1 and steps by 0.01, as the
    // increment and decrement actions do.
    if (name == "MinimumValue") return g_variant_new_double(0.0);
    if (name == "MaximumValue") return g_variant_new_double(1.0);
    if (name == "MinimumIncrement") return g_variant_new_double(kValueStep);
    if (name == "CurrentValue") return g_variant_new_double(currentValue(*t.element));
    if (name == "Text") return g_variant_new_string(utf8FromWide(t.element->value).c_str());
    return nullptr;
}

// Handles the two writable properties. TRUE tells the library to confirm the write; FALSE requires
// error to be set. The value's type has been checked against the XML by then, so it is read
// directly.
gboolean AtspiService::setProperty(GDBusConnection*, const gchar*, const gchar* path, const gchar* interfaceName,
                                   const gchar* property, GVariant* value, GError** error, gpointer self) {
    auto* service = static_cast<AtspiService*>(self);
    try {
        const std::string_view iface = interfaceName;
        const std::string_view name = property;
        if (iface == kApplication && name == "Id") {
            // Stored only so that reading Id gives back what was assigned.
            service->applicationId_ = g_variant_get_int32(value);
            return TRUE;
        }
        if (iface == kValue && name == "CurrentValue") {
            const Target t = service->target(path, false);
            // The core decides whether the number is acceptable, and its refusal reaches the
            // client as an error. No signal is sent here: pump() takes a new reading after the
            // calls, and the comparison there announces the change.
            if (t.element != nullptr &&
                service->core_.accessibilitySetNormalized(t.element->token, g_variant_get_double(value)))
                return TRUE;
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "the value was not accepted");
            return FALSE;
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "read-only property");
        return FALSE;
    } catch (...) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "internal error");
        return FALSE;
    }
}

// ---- the cache

GVariant* AtspiService::cacheItem(GVariant* self, GVariant* parent, std::int32_t index, std::int32_t childCount,
                                  const std::vector<const char*>& interfaces, const std::string& name, Role role,
                                  const StateSet& states) const {
    // The order of the additions is the wire format: object, application, parent, index in parent,
    // child count, interfaces, name, role, description, states. Swapping two fields of the same
    // type would go unnoticed by the type check. The references passed in as self and parent are
    // floating and are used up here.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("((so)(so)(so)iiassusau)"));
    g_variant_builder_add_value(&builder, self);
    g_variant_builder_add_value(&builder, reference(uniqueName_, kRootPath));
    g_variant_builder_add_value(&builder, parent);
    g_variant_builder_add(&builder, "i", index);
    g_variant_builder_add(&builder, "i", childCount);
    g_variant_builder_add_value(&builder, stringArray(interfaces));
    g_variant_builder_add(&builder, "s", name.c_str());
    g_variant_builder_add(&builder, "u", static_cast<std::uint32_t>(role));
    g_variant_builder_add(&builder, "s", "");
    g_variant_builder_add_value(&builder, stateArray(states));
    return g_variant_builder_end(&builder);
}

// Describes one element as a child of the panel with no children of its own. GetItems and
// AddAccessible both use it, so an element looks the same in the first listing and when it is
// added later.
GVariant* AtspiService::elementItem(const AccessibleElement& element, std::size_t index) const {
    return cacheItem(elementReference(element.token), reference(uniqueName_, kPanelPath),
                     static_cast<std::int32_t>(index), 0, elementInterfaces(element), utf8FromWide(element.label),
                     roleOf(element.role),
                     elementStates(element, core_.platform() != nullptr, element.token == core_.focusId()));
}

// Lists the whole tree in one reply: application, panel, then elements. Clients may use these
// entries in place of separate calls, so they have to match the answers of accessibleCall() and
// parentOf().
GVariant* AtspiService::cacheItems() {
    const std::vector<AccessibleElement> children = core_.accessibilityElements(false);
    const bool showing = core_.platform() != nullptr;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"));
    // Index -1 and child count 1 are what GetIndexInParent and ChildCount give for the
    // application.
    g_variant_builder_add_value(
        &builder, cacheItem(reference(uniqueName_, kRootPath), reference(desktopName_, desktopPath_), -1, 1,
                            {kAccessible, kApplication}, kApplicationName, Role::application, StateSet{}));
    GVariant* panelParent =
        socketName_.empty() ? reference(uniqueName_, kRootPath) : reference(socketName_, socketPath_);
    // Socket is left out of the panel's interfaces, just as GetInterfaces leaves it out.
    g_variant_builder_add_value(
        &builder,
        cacheItem(reference(uniqueName_, kPanelPath), panelParent, 0, static_cast<std::int32_t>(children.size()),
                  {kAccessible, kComponent}, kPanelName, Role::panel, panelStates(showing)));
    for (std::size_t i = 0; i < children.size(); ++i)
        g_variant_builder_add_value(&builder, elementItem(children[i], i));
    return g_variant_builder_end(&builder);
}

// ---- events

TreeReading AtspiService::reading() {
    // Copies what the comparison needs into plain values, since the next pump has to compare
    // against it after the core's list has changed.
    TreeReading now;
    const std::vector<AccessibleElement> children = core_.accessibilityElements(false);
    now.children.reserve(children.size());
    for (const AccessibleElement& element : children) {
        ChildReading child;
        child.token = element.token;
        child.label = element.label;
        child.enabled = element.enabled;
        child.hasValue = element.hasValue;
        // Elements without a value keep an empty text and 0.0, so the bridge is not asked for a
        // parameter they may not have.
        if (element.hasValue) {
            child.value = element.value;
            child.normalized = currentValue(element);
        }
        // Focus is recorded only if the focused token is among the listed elements. If the core
        // names one that is not, the reading keeps 0 and no event points at an unlisted object.
        if (element.token == core_.focusId()) now.focus = element.token;
        now.children.push_back(std::move(child));
    }
    return now;
}

// Common form of AT-SPI events: a detail string, two integers, a payload variant and an empty
// property map. The signal comes from the object at path and, having no destination, goes to all
// listeners. A floating anyData is consumed by the body.
void AtspiService::emitEvent(const std::string& path, const char* interfaceName, const char* member, const char* detail,
                             std::int32_t detail1, std::int32_t detail2, GVariant* anyData) {
    GVariant* body = g_variant_new("(siiv@a{sv})", detail, detail1, detail2, anyData,
                                   g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    // A closed bus is not an error worth reporting; the body is consumed either way.
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interfaceName, member, body, nullptr);
}

// Sends one or more signals per difference, in the order changesBetween() returns them. The order
// matters because a client applies them one at a time: going from A, B, C to B, C is removed at
// index 2 and then A at index 0, each index being right at that moment.
void AtspiService::emitChanges(const TreeReading& now) {
    const std::vector<TreeChange> changes = changesBetween(last_, now);
    if (changes.empty()) {
        last_ = now;
        return;
    }
    std::vector<AccessibleElement> children;
    // The full elements are needed only for additions, so they are read on the first one and
    // reused for the rest.
    bool haveChildren = false;
    for (const TreeChange& change : changes) {
        const std::string path = elementPath(change.token);
        switch (change.kind) {
            case TreeChange::Kind::childRemoved:
                // The change holds just the token, which is enough: the element's path is derived
                // from it even though the element itself is gone.
                g_dbus_connection_emit_signal(connection_, nullptr, kCachePath, kCache, "RemoveAccessible",
                                              g_variant_new("(@(so))", elementReference(change.token)), nullptr);
                emitEvent(kPanelPath, kEventObject, "ChildrenChanged", "remove",
                          static_cast<std::int32_t>(change.index), 0, elementReference(change.token));
                break;
            case TreeChange::Kind::childAdded: {
                if (!haveChildren) {
                    children = core_.accessibilityElements(false);
                    haveChildren = true;
                }
                // The cache entry goes out before the panel's ChildrenChanged, so a client that
                // reacts to the latter can already hold the child's details. If the token is not
                // in the list just read, there is nothing to describe and only the ChildrenChanged
                // event is sent.
                if (const auto index = indexOf(children, change.token))
                    g_dbus_connection_emit_signal(
                        connection_, nullptr, kCachePath, kCache, "AddAccessible",
                        g_variant_new("(@((so)(so)(so)iiassusau))", elementItem(children[*index], *index)), nullptr);
                emitEvent(kPanelPath, kEventObject, "ChildrenChanged", "add", static_cast<std::int32_t>(change.index),
                          0, elementReference(change.token));
                break;
            }
            case TreeChange::Kind::nameChanged: {
                // The change carries no text, so the new label is looked up by token in the
                // reading that produced it.
                std::string name;
                for (const ChildReading& child : now.children)
                    if (child.token == change.token) name = utf8FromWide(child.label);
                emitEvent(path, kEventObject, "PropertyChange", "accessible-name", 0, 0,
                          g_variant_new_string(name.c_str()));
                break;
            }
            case TreeChange::Kind::enabledChanged:
                // AT-SPI has two separate states for this, enabled and sensitive; both are sent so
                // that a client watching either one stays current.
                emitEvent(path, kEventObject, "StateChanged", "enabled", change.on ? 1 : 0, 0, g_variant_new_int32(0));
                emitEvent(path, kEventObject, "StateChanged", "sensitive", change.on ? 1 : 0, 0,
                          g_variant_new_int32(0));
                break;
            case TreeChange::Kind::valueChanged:
                emitEvent(path, kEventObject, "PropertyChange", "accessible-value", 0, 0,
                          g_variant_new_double(change.normalized));
                break;
            case TreeChange::Kind::focusLost:
                emitEvent(path, kEventObject, "StateChanged", "focused", 0, 0, g_variant_new_int32(0));
                break;
            case TreeChange::Kind::focusGained:
                // Gaining focus is announced twice, as a state change and as the dedicated focus
                // event, because clients may listen for either.
                emitEvent(path, kEventObject, "StateChanged", "focused", 1, 0, g_variant_new_int32(0));
                emitEvent(path, kEventFocus, "Focus", "", 0, 0, g_variant_new_int32(0));
                break;
        }
    }
    // Replaced only after the signals have gone out. Had a conversion thrown on the way, the old
    // reading would remain, and the next pump would find the same differences again.
    last_ = now;
}

}  // namespace veyra::kest::atspi
