// A notification server of our own for tests: owns org.freedesktop.Notifications on the
// session bus of its environment and appends one JSON line per Notify call to the log file:
// {"app_name","replaces_id","app_icon","summary","body","actions","expire_timeout","id"}.
//
//   mk_fake_notification_server --log FILE [--ready FILE] [--refuse | --absent] [--lifetime SECONDS]
//
// --ready: written once the name is owned (two lines: the bus address and this process's
// id), so a test knows it may send and whom to end.
// --refuse: every Notify is answered with an error, as a server that rejects it.
// --absent: keeps the bus alive without owning the name, as a desktop without a
// notification server.
// --lifetime: ends by itself after that many seconds (default 300), so a test that dies
// never leaves it behind; SIGTERM and SIGINT end it at once.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* INTROSPECTION = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg direction="in" type="s" name="app_name"/>
      <arg direction="in" type="u" name="replaces_id"/>
      <arg direction="in" type="s" name="app_icon"/>
      <arg direction="in" type="s" name="summary"/>
      <arg direction="in" type="s" name="body"/>
      <arg direction="in" type="as" name="actions"/>
      <arg direction="in" type="a{sv}" name="hints"/>
      <arg direction="in" type="i" name="expire_timeout"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u" name="id"/></method>
    <method name="GetCapabilities"><arg direction="out" type="as" name="capabilities"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s" name="name"/>
      <arg direction="out" type="s" name="vendor"/>
      <arg direction="out" type="s" name="version"/>
      <arg direction="out" type="s" name="spec_version"/>
    </method>
  </interface>
</node>)";

struct Server {
  std::string log_file;
  std::string ready_file;
  bool refuse = false;
  bool absent = false;
  guint32 next_id = 1;
  GMainLoop* loop = nullptr;
  GDBusNodeInfo* node = nullptr;
};

void append_line(const Server& s, const nlohmann::json& line) {
  std::ofstream out(s.log_file, std::ios::app);
  out << line.dump() << '\n';
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<Server*>(data);
  if (std::strcmp(method, "Notify") == 0) {
    const gchar *app_name = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 expire = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces, &icon, &summary, &body, &actions, &hints,
                  &expire);
    nlohmann::json action_list = nlohmann::json::array();
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) action_list.push_back(action);
    g_variant_iter_free(actions);
    g_variant_unref(hints);
    if (s->refuse) {
      append_line(*s, {{"refused", true}, {"summary", summary}});
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Refused",
                                                 "notifications are refused by this server");
      return;
    }
    const guint32 id = s->next_id++;
    append_line(*s, {{"app_name", app_name},
                     {"replaces_id", replaces},
                     {"app_icon", icon},
                     {"summary", summary},
                     {"body", body},
                     {"actions", action_list},
                     {"expire_timeout", expire},
                     {"id", id}});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (std::strcmp(method, "CloseNotification") == 0) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (std::strcmp(method, "GetCapabilities") == 0) {
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "mk-recording", "MyKestrix tests", "1", "1.2"));
  }
}

const GDBusInterfaceVTable VTABLE = {on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  if (!g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", s->node->interfaces[0], &VTABLE, s,
                                         nullptr, &error)) {
    std::fprintf(stderr, "cannot register the notification object: %s\n", error->message);
    g_error_free(error);
    g_main_loop_quit(s->loop);
  }
}

void on_name(GDBusConnection*, const gchar*, gpointer data) {
  auto* s = static_cast<Server*>(data);
  if (s->ready_file.empty()) return;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string tmp = s->ready_file + ".tmp";
  {
    std::ofstream out(tmp);
    out << (address ? address : "") << '\n' << getpid() << '\n';
  }
  std::rename(tmp.c_str(), s->ready_file.c_str());
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  std::fprintf(stderr, "org.freedesktop.Notifications is owned by someone else or the bus is gone\n");
  g_main_loop_quit(static_cast<Server*>(data)->loop);
}

gboolean quit(gpointer data) {
  g_main_loop_quit(static_cast<Server*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  Server s;
  guint lifetime = 300;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--log" && i + 1 < argc) {
      s.log_file = argv[++i];
    } else if (a == "--ready" && i + 1 < argc) {
      s.ready_file = argv[++i];
    } else if (a == "--lifetime" && i + 1 < argc) {
      lifetime = static_cast<guint>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--refuse") {
      s.refuse = true;
    } else if (a == "--absent") {
      s.absent = true;
    } else {
      std::fprintf(stderr, "usage: %s --log FILE [--ready FILE] [--refuse | --absent] [--lifetime SECONDS]\n", argv[0]);
      return 2;
    }
  }
  if (s.log_file.empty()) {
    std::fprintf(stderr, "--log is required\n");
    return 2;
  }
  s.loop = g_main_loop_new(nullptr, FALSE);
  s.node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  guint owner = 0;
  if (s.absent)
    on_name(nullptr, nullptr, &s);
  else
    owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                           on_name, on_name_lost, &s, nullptr);
  g_unix_signal_add(SIGTERM, quit, &s);
  g_unix_signal_add(SIGINT, quit, &s);
  g_timeout_add_seconds(lifetime, quit, &s);
  g_main_loop_run(s.loop);
  if (owner) g_bus_unown_name(owner);
  g_dbus_node_info_unref(s.node);
  g_main_loop_unref(s.loop);
  return 0;
}
