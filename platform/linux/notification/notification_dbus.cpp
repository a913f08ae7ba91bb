// Notifications through the desktop's notification server (the freedesktop.org
// notification interface on the session bus). Each notification opens its own connection to
// the bus the environment names at that moment, so a changed session bus is followed and
// nothing of GIO's shared bus object stays behind.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/notification.h"

namespace mykestrix::platform::notification {
namespace {

constexpr const char* BUS_NAME = "org.freedesktop.Notifications";
constexpr const char* OBJECT_PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";
// The server answers at once; a bus that never answers must not hold a page's call.
constexpr int CALL_TIMEOUT_MS = 5000;
constexpr gint32 SERVER_DEFAULT_EXPIRY = -1;

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct CharFree {
  void operator()(gchar* s) const { g_free(s); }
};

SysError failure(std::uint32_t code, const std::string& what, GError* error) {
  std::unique_ptr<GError, ErrorFree> owned(error);
  std::string text = what;
  if (error) {
    g_dbus_error_strip_remote_error(error);
    text += ": ";
    text += error->message;
  }
  return SysError{code, text};
}

bool no_server(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

}  // namespace

Permission permission_state() {
  auto value = machine_setting("notifications");
  return value && *value == "denied" ? Permission::Denied : Permission::Granted;
}

std::expected<std::uint32_t, SysError> show(const Notification& notification) {
  if (permission_state() == Permission::Denied)
    return std::unexpected(SysError{ERROR_ACCESS_DENIED, "Notifications are turned off for this application."});

  GError* error = nullptr;
  std::unique_ptr<gchar, CharFree> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!address) return std::unexpected(failure(ERROR_NOT_SUPPORTED, "No session bus for notifications", error));

  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error));
  if (!bus) return std::unexpected(failure(ERROR_NOT_SUPPORTED, "Cannot reach the session bus", error));

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GVariant* args = g_variant_new("(susssasa{sv}i)", notification.app_name.c_str(), 0U, "", notification.title.c_str(),
                                 notification.body.c_str(), &actions, &hints, SERVER_DEFAULT_EXPIRY);
  std::unique_ptr<GVariant, VariantUnref> reply(
      g_dbus_connection_call_sync(bus.get(), BUS_NAME, OBJECT_PATH, INTERFACE, "Notify", args, G_VARIANT_TYPE("(u)"),
                                  G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, &error));
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) {
    if (no_server(error))
      return std::unexpected(failure(ERROR_NOT_SUPPORTED, "No notification server is running", error));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      return std::unexpected(failure(ERROR_TIMEOUT, "The notification server did not answer", error));
    return std::unexpected(failure(ERROR_GEN_FAILURE, "The notification server refused the notification", error));
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  return id;
}

}  // namespace mykestrix::platform::notification
