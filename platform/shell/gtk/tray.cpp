// The tray icon: a GtkStatusIcon. It is deprecated in GTK 3 but, unlike the indicator
// protocol, it reports which mouse button went down and up, which the tray's left click
// needs; it shows under any XEmbed tray (trayer, a panel's notification area).
#include <fmt/format.h>

#include "platform/shell/gtk/host_impl.h"

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace mykestrix::shell::gtk {
namespace {

class StatusIconTray final : public TrayBackend {
 public:
  StatusIconTray(GtkHost::Impl& host, const TrayConfig& config)
      : host_(host), id_(config.id), menu_on_left_click_(config.menu_on_left_click) {
    icon_ = gtk_status_icon_new();
    if (auto applied = set_icon(config.icon); !applied)
      gtk_status_icon_set_from_icon_name(icon_, "application-x-executable");
    gtk_status_icon_set_tooltip_text(icon_, config.tooltip.c_str());
    gtk_status_icon_set_title(icon_, config.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
    (void)set_menu(config.menu);
    gtk_status_icon_set_visible(icon_, TRUE);
  }
  ~StatusIconTray() override {
    gtk_status_icon_set_visible(icon_, FALSE);
    g_signal_handlers_disconnect_by_data(icon_, this);
    g_object_unref(icon_);
    if (menu_) gtk_widget_destroy(menu_);
  }
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

  ShellResult set_tooltip(const std::string& tooltip) override {
    gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
    return {};
  }

  ShellResult set_icon(const Icon& icon) override {
    GdkPixbuf* pixbuf = pixbuf_from_icon(icon);
    if (!pixbuf) return std::unexpected(fmt::format("tray {}: the icon has no pixels", id_));
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
    g_object_unref(pixbuf);
    return {};
  }

  ShellResult set_visible(bool visible) override {
    gtk_status_icon_set_visible(icon_, visible);
    return {};
  }

  ShellResult set_menu(const std::vector<MenuItem>& items) override {
    if (menu_) gtk_widget_destroy(menu_);
    menu_ = nullptr;
    item_ids_.clear();
    if (items.empty()) return {};
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    item_ids_.reserve(items.size());
    for (const auto& item : items) {
      if (item.separator || item.id.empty()) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
        continue;
      }
      item_ids_.push_back(item.id);
      GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      g_object_set_data(G_OBJECT(widget), "mykestrix-item", &item_ids_.back());
      g_signal_connect(widget, "activate", G_CALLBACK(on_item), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    }
    gtk_widget_show_all(menu_);
    return {};
  }

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<StatusIconTray*>(data);
    TrayIconEvent out;
    out.id = self->id_;
    out.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click;
    out.button = event->button == 3 ? MouseButton::Right : event->button == 2 ? MouseButton::Middle : MouseButton::Left;
    out.state = event->type == GDK_BUTTON_RELEASE ? MouseButtonState::Up : MouseButtonState::Down;
    out.position = {static_cast<std::int32_t>(event->x_root), static_cast<std::int32_t>(event->y_root)};
    if (event->type == GDK_3BUTTON_PRESS) return FALSE;
    if (self->host_.events) self->host_.events->tray_icon_event(out);
    if (self->menu_on_left_click_ && out.button == MouseButton::Left && out.state == MouseButtonState::Up &&
        out.kind == TrayIconEvent::Kind::Click)
      self->popup();
    // The right button's menu comes through popup-menu.
    return FALSE;
  }

  static void on_popup(GtkStatusIcon*, guint, guint, gpointer data) { static_cast<StatusIconTray*>(data)->popup(); }

  static void on_item(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<StatusIconTray*>(data);
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "mykestrix-item"));
    if (id && self->host_.events) self->host_.events->menu_event(self->id_, *id);
  }

  void popup() {
    if (menu_) gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
  }

  GtkHost::Impl& host_;
  std::string id_;
  bool menu_on_left_click_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::vector<std::string> item_ids_;  // reserved up front: the menu items point into it
};

}  // namespace

std::expected<std::unique_ptr<TrayBackend>, std::string> make_tray(GtkHost::Impl& host, const TrayConfig& config) {
  return std::make_unique<StatusIconTray>(host, config);
}

}  // namespace mykestrix::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
