// One native window of the desktop host: a GtkWindow holding a WebKitWebView whose pages
// reach the core through the "mykestrix" script-message handler.
#include <algorithm>

#include <fmt/format.h>

#include "platform/shell/gtk/host_impl.h"
#include "platform/shell/wire.h"

// After the rest: Xlib's macros (None, Bool, Status) would spoil other headers.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace mykestrix::shell::gtk {

class WebWindow final : public WindowBackend {
 public:
  WebWindow(GtkHost::Impl& host, const WindowConfig& config) : host_(host), label_(config.label) {}
  ~WebWindow() override {
    if (window_) {
      suppress_destroyed_ = true;
      gtk_widget_destroy(window_);
    }
    // The view can outlive its window (a WebDriver session holds it): its signals must
    // not reach this object any more.
    if (view_keep_) {
      forget_main_view();
      g_signal_handlers_disconnect_by_data(view_keep_, this);
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_keep_), this);
      g_object_unref(view_keep_);
    }
  }
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  ShellResult open(const WindowConfig& config, const std::vector<std::string>& page_scripts);

  WindowState state() const override;
  ShellResult show() override;
  ShellResult hide() override;
  ShellResult set_focus() override;
  ShellResult minimize() override;
  ShellResult unminimize() override;
  ShellResult maximize() override;
  ShellResult unmaximize() override;
  ShellResult set_fullscreen(bool on) override;
  ShellResult set_size(Size size) override;
  ShellResult set_min_size(std::optional<Size> size) override;
  ShellResult set_position(Position position) override;
  ShellResult center() override;
  ShellResult set_title(const std::string& title) override;
  ShellResult set_decorations(bool on) override;
  ShellResult set_always_on_top(bool on) override;
  ShellResult set_skip_taskbar(bool on) override;
  ShellResult set_resizable(bool on) override;
  ShellResult set_focusable(bool on) override;
  ShellResult set_ignore_cursor_events(bool on) override;
  ShellResult set_physical_size(Size size) override;
  ShellResult set_physical_position(Position position) override;
  ShellResult start_dragging() override;
  ShellResult destroy() override;
  void evaluate_script(const std::string& script) override;
  void deliver_answer(std::uint64_t id, bool ok, const nlohmann::ordered_json& value) override;
  void deliver_event(const std::string& event, std::uint64_t event_id, const nlohmann::ordered_json& payload) override;

 private:
  void call_bridge(const char* body, const std::string& message);
  ShellResult alive() const {
    if (!window_) return std::unexpected(fmt::format("window {} is destroyed", label_));
    return {};
  }
  void report(const WindowEvent& event) {
    if (host_.events) host_.events->window_event(label_, event);
  }
  void apply_geometry_hints();
  void shape_frame();
  // A view whose window is gone is no process for new views to join.
  void forget_main_view() {
    if (!view_keep_ || host_.main_view != view_keep_) return;
    g_object_remove_weak_pointer(G_OBJECT(view_keep_), reinterpret_cast<gpointer*>(&host_.main_view));
    host_.main_view = nullptr;
  }
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data);

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroyed(GtkWidget*, gpointer data);
  static void on_view_close(WebKitWebView*, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
  static void on_active(GObject*, GParamSpec*, gpointer data);

  GtkHost::Impl& host_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;       // null once the window is destroyed
  WebKitWebView* view_keep_ = nullptr;  // our reference, until this object goes
  WebKitUserContentManager* content_ = nullptr;
  std::optional<Size> min_size_;
  std::optional<Size> max_size_;
  bool maximized_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool always_on_top_ = false;
  bool skip_taskbar_ = false;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool closable_ = true;
  bool ignore_cursor_events_ = false;
  bool frame_shaped_ = false;  // the frame holds our empty input shape
  bool transparent_ = false;
  bool suppress_destroyed_ = false;
  Size last_size_;
  Position last_position_;
};

ShellResult WebWindow::open(const WindowConfig& config, const std::vector<std::string>& page_scripts) {
  content_ = webkit_user_content_manager_new();
  // Connect before registering, so no message can slip in between.
  const std::string signal = fmt::format("script-message-received::{}", kMessageHandler);
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
  if (!webkit_user_content_manager_register_script_message_handler(content_, kMessageHandler)) {
    g_object_unref(content_);
    content_ = nullptr;
    return std::unexpected(fmt::format("window {}: cannot register the message handler", label_));
  }
  for (const auto& source : page_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  // The automation session drives the main window's view. Windows made later are put under
  // automation too, so that WebDriver lists them and a test can switch to their pages; they
  // load their own page.
  const bool for_automation = host_.options.automation && label_ == "main" && !host_.automation_view;
  const bool automated = for_automation || (host_.options.automation && label_ != "main");
  // Windows made after the main one (the OSD) share its web process instead of starting
  // one of their own (about 170 MB each). Each view keeps its own content manager, so its
  // messages still arrive under its own label and its grants stay its own. A related view
  // takes the automation flag of the main view, which it gets under automation anyway.
  WebKitWebView* related = label_ != "main" ? host_.main_view : nullptr;
  if (related) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                         content_, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host_.context, "user-content-manager",
                                         content_, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  }
  g_object_unref(content_);  // the view holds it
  view_keep_ = WEBKIT_WEB_VIEW(g_object_ref(view_));
  if (label_ == "main") {
    host_.main_view = view_;
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&host_.main_view));
  }
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.size.width), static_cast<int>(config.size.height));
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_resizable(window, config.resizable);
  // GTK sizes a window the user cannot resize by its size request, not by the default size.
  if (!config.resizable)
    gtk_widget_set_size_request(window_, std::max(static_cast<int>(config.size.width), 1),
                                std::max(static_cast<int>(config.size.height), 1));
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus && config.focusable);
  gtk_window_set_accept_focus(window, config.focusable);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    transparent_ = true;
  }
  always_on_top_ = config.always_on_top;
  skip_taskbar_ = config.skip_taskbar;
  maximizable_ = config.maximizable;
  minimizable_ = config.minimizable;
  closable_ = config.closable;
  min_size_ = config.min_size;
  max_size_ = config.max_size;
  apply_geometry_hints();
  if (config.position) {
    gtk_window_move(window, config.position->x, config.position->y);
  } else {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroyed), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(on_active), this);
  gtk_widget_show(GTK_WIDGET(view_));
  if (config.visible) gtk_widget_show(window_);

  if (for_automation) {
    // WebDriver navigates this view itself; loading a page here would race with it.
    host_.automation_view = WEBKIT_WEB_VIEW(g_object_ref(view_));
  } else {
    webkit_web_view_load_uri(view_, page_uri(config.url).c_str());
  }
  return {};
}

void WebWindow::shape_frame() {
  // The frames of windows that never let clicks through are left as the manager made them.
  if (!ignore_cursor_events_ && !frame_shaped_) return;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gtk_widget_get_mapped(window_)) return;
  // A reparenting window manager (openbox) puts the window into a frame of its own, which
  // catches the clicks the window lets through and does not copy the window's input shape:
  // the frame gets the same shape. The manager may make a new frame on mapping, so this runs
  // on every map and configure.
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  ::Window child = GDK_WINDOW_XID(gdk);
  for (int depth = 0; depth < 8; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, child, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    if (ignore_cursor_events_) {
      XShapeCombineRectangles(display, parent, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      XShapeCombineMask(display, parent, ShapeInput, 0, 0, None, ShapeSet);
    }
    child = parent;
  }
  frame_shaped_ = ignore_cursor_events_;
}

void WebWindow::apply_geometry_hints() {
  GdkGeometry hints{};
  int mask = 0;
  if (min_size_) {
    hints.min_width = static_cast<int>(min_size_->width);
    hints.min_height = static_cast<int>(min_size_->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    hints.max_width = static_cast<int>(max_size_->width);
    hints.max_height = static_cast<int>(max_size_->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The bridge posts strings; anything else is handed over as its JSON text so the core
  // can tell the page what was wrong with it.
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (self->host_.events) self->host_.events->message(self->label_, text ? text : "");
  g_free(text);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The core decides: the page's close handler runs, then the core destroys the window.
  self->report({WindowEvent::Kind::CloseRequested});
  return TRUE;
}

void WebWindow::on_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->forget_main_view();
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (!self->suppress_destroyed_) self->report({WindowEvent::Kind::Destroyed});
}

void WebWindow::on_view_close(WebKitWebView*, gpointer data) {
  // The page (or WebDriver ending its session) closed the view: the window goes with it.
  auto* self = static_cast<WebWindow*>(data);
  if (self->window_) gtk_widget_destroy(self->window_);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A file dropped on a page makes the view open it in place of the application's page;
  // the pages never show local files themselves.
  if (uri && g_str_has_prefix(uri, "file:")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const auto state = event->new_window_state;
  self->maximized_ = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->minimized_ = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  self->fullscreen_ = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean WebWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->shape_frame();
  return FALSE;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->ignore_cursor_events_) self->shape_frame();
  const Size size{static_cast<std::uint32_t>(std::max(event->width, 0)),
                  static_cast<std::uint32_t>(std::max(event->height, 0))};
  const Position position{event->x, event->y};
  if (size != self->last_size_) {
    self->last_size_ = size;
    WindowEvent resized{WindowEvent::Kind::Resized};
    resized.size = size;
    self->report(resized);
  }
  if (position != self->last_position_) {
    self->last_position_ = position;
    WindowEvent moved{WindowEvent::Kind::Moved};
    moved.position = position;
    self->report(moved);
  }
  return FALSE;
}

void WebWindow::on_active(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (!self->window_) return;
  const bool active = gtk_window_is_active(GTK_WINDOW(self->window_));
  self->report({active ? WindowEvent::Kind::Focused : WindowEvent::Kind::Blurred});
}

WindowState WebWindow::state() const {
  WindowState s;
  if (!window_) return s;
  GtkWindow* window = GTK_WINDOW(window_);
  s.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
  s.visible = gtk_widget_get_visible(window_);
  s.focused = gtk_window_is_active(window);
  s.maximized = maximized_;
  s.minimized = minimized_;
  s.fullscreen = fullscreen_;
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);
  s.maximizable = maximizable_;
  s.minimizable = minimizable_;
  s.closable = closable_;
  s.always_on_top = always_on_top_;
  s.skip_taskbar = skip_taskbar_;
  s.enabled = gtk_widget_get_sensitive(window_);
  s.focusable = gtk_window_get_accept_focus(window);
  s.ignore_cursor_events = ignore_cursor_events_;
  s.transparent = transparent_;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  s.inner_size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  s.outer_size = s.inner_size;
  gtk_window_get_position(window, &x, &y);
  s.outer_position = {x, y};
  s.inner_position = s.outer_position;
  if (GdkWindow* gdk = gtk_widget_get_window(window_); gdk && gtk_widget_get_realized(window_)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_size = {static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height)};
    s.outer_position = {frame.x, frame.y};
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    s.inner_position = {ox, oy};
  }
  s.scale_factor = gtk_widget_get_scale_factor(window_);
  const auto scale = static_cast<std::uint32_t>(gtk_widget_get_scale_factor(window_));
  s.physical_size = {s.inner_size.width * scale, s.inner_size.height * scale};
  s.physical_position = {s.outer_position.x * static_cast<std::int32_t>(scale),
                         s.outer_position.y * static_cast<std::int32_t>(scale)};
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.theme = dark ? "dark" : "light";
  return s;
}

ShellResult WebWindow::show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(window_);
  return {};
}

ShellResult WebWindow::hide() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_hide(window_);
  return {};
}

ShellResult WebWindow::set_focus() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_present(GTK_WINDOW(window_));
  return {};
}

ShellResult WebWindow::minimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_iconify(GTK_WINDOW(window_));
  return {};
}

ShellResult WebWindow::unminimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

ShellResult WebWindow::maximize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_maximize(GTK_WINDOW(window_));
  return {};
}

ShellResult WebWindow::unmaximize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_unmaximize(GTK_WINDOW(window_));
  return {};
}

ShellResult WebWindow::set_fullscreen(bool on) {
  if (auto ok = alive(); !ok) return ok;
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
  return {};
}

ShellResult WebWindow::set_size(Size size) {
  if (auto ok = alive(); !ok) return ok;
  if (min_size_) {
    size.width = std::max(size.width, min_size_->width);
    size.height = std::max(size.height, min_size_->height);
  }
  const int width = static_cast<int>(std::max<std::uint32_t>(size.width, 1));
  const int height = static_cast<int>(std::max<std::uint32_t>(size.height, 1));
  if (!gtk_window_get_resizable(GTK_WINDOW(window_))) gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  return {};
}

ShellResult WebWindow::set_min_size(std::optional<Size> size) {
  if (auto ok = alive(); !ok) return ok;
  min_size_ = size;
  apply_geometry_hints();
  return {};
}

ShellResult WebWindow::set_position(Position position) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_move(GTK_WINDOW(window_), position.x, position.y);
  return {};
}

ShellResult WebWindow::center() {
  if (auto ok = alive(); !ok) return ok;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::unexpected(std::string("no monitor to centre the window on"));
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

ShellResult WebWindow::set_title(const std::string& title) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  return {};
}

ShellResult WebWindow::set_decorations(bool on) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_decorated(GTK_WINDOW(window_), on);
  return {};
}

ShellResult WebWindow::set_always_on_top(bool on) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  always_on_top_ = on;
  return {};
}

ShellResult WebWindow::set_skip_taskbar(bool on) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), on);
  skip_taskbar_ = on;
  return {};
}

ShellResult WebWindow::set_resizable(bool on) {
  if (auto ok = alive(); !ok) return ok;
  if (on) {
    gtk_widget_set_size_request(window_, -1, -1);
  } else {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    gtk_widget_set_size_request(window_, width, height);
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), on);
  return {};
}

ShellResult WebWindow::set_focusable(bool on) {
  if (auto ok = alive(); !ok) return ok;
  // The window manager reads both hints: no focus when the window is mapped, none on a click.
  gtk_window_set_accept_focus(GTK_WINDOW(window_), on);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), on);
  return {};
}

ShellResult WebWindow::set_ignore_cursor_events(bool on) {
  if (auto ok = alive(); !ok) return ok;
  // An empty input shape: the X server hands every pointer event to the window below. GTK
  // keeps it across unmapping and realizing again; the window manager's frame gets it too.
  if (on) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(window_, nullptr);
  }
  ignore_cursor_events_ = on;
  shape_frame();
  return {};
}

ShellResult WebWindow::set_physical_size(Size size) {
  if (auto ok = alive(); !ok) return ok;
  const auto scale = static_cast<std::uint32_t>(std::max(gtk_widget_get_scale_factor(window_), 1));
  return set_size(Size{size.width / scale, size.height / scale});
}

ShellResult WebWindow::set_physical_position(Position position) {
  if (auto ok = alive(); !ok) return ok;
  const int scale = std::max(gtk_widget_get_scale_factor(window_), 1);
  gtk_window_move(GTK_WINDOW(window_), position.x / scale, position.y / scale);
  return {};
}

ShellResult WebWindow::start_dragging() {
  if (auto ok = alive(); !ok) return ok;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::unexpected(std::string("no pointer to drag the window with"));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  return {};
}

ShellResult WebWindow::destroy() {
  if (auto ok = alive(); !ok) return ok;
  suppress_destroyed_ = true;
  gtk_widget_destroy(window_);
  return {};
}

void WebWindow::evaluate_script(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::call_bridge(const char* body, const std::string& message) {
  if (!view_) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, kPageArgument, "s", message.c_str());
  webkit_web_view_call_async_javascript_function(view_, body, -1, g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void WebWindow::deliver_answer(std::uint64_t id, bool ok, const nlohmann::ordered_json& value) {
  call_bridge(kAnswerBody, answer_message(id, ok, value));
}

void WebWindow::deliver_event(const std::string& event, std::uint64_t event_id, const nlohmann::ordered_json& payload) {
  call_bridge(kEventBody, event_message(event, event_id, payload));
}

std::expected<std::unique_ptr<WindowBackend>, std::string> make_web_window(
    GtkHost::Impl& host, const WindowConfig& config, const std::vector<std::string>& page_scripts) {
  auto window = std::make_unique<WebWindow>(host, config);
  if (auto opened = window->open(config, page_scripts); !opened) return std::unexpected(opened.error());
  return window;
}

}  // namespace mykestrix::shell::gtk
