/*
 * Finds the accessibility bus, trying the cheapest source first. An address in the environment
 * ends the search; otherwise the session bus is located and asked over a short-lived connection. A
 * failure on the way gives an empty string and no reason, so callers test only for that.
 */
#include "editor/access/atspi_bus_address.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace veyra::kest::atspi {

namespace {

// Unset and empty variables look the same to the callers, and both move them on to the next
// source.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The session bus as the user's session announces it: the environment, or
// the per-user socket that systemd and dbus-broker provide.
std::string sessionBusAddress() {
    std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) return {};
    const std::string socket = runtime + "/bus";
    struct stat info {};
    // A missing path, or a plain file or directory of that name, counts as no session bus.
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    // Characters such as commas and semicolons have a meaning in D-Bus addresses, so the path is
    // escaped first.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

}  // namespace

std::string accessibilityBusAddress(int timeoutMs) {
    std::string address = environment("AT_SPI_BUS_ADDRESS");
    if (!address.empty()) return address;

    const std::string session = sessionBusAddress();
    if (session.empty() || !g_dbus_is_address(session.c_str())) return {};

    // A private connection: the shared session connection would exit the
    // host process if the bus went away.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        session.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection == nullptr) return {};

    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, nullptr);
    if (reply != nullptr) {
        const gchar* found = nullptr;
        // The & format borrows the string from reply, so it must be copied into address before the
        // unref.
        g_variant_get(reply, "(&s)", &found);
        if (found != nullptr) address = found;
        g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return address;
}

}  // namespace veyra::kest::atspi
