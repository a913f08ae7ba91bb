#include "platform/shell/headless/headless_host.h"

#include <algorithm>
#include <future>

#include <fmt/format.h>

#include "platform/shell/headless/dialog_folder.h"
#include "platform/shell/wire.h"

namespace mykestrix::shell::headless {

struct HeadlessHost::Models {
  mutable std::mutex mutex;
  std::condition_variable changed;
  // the main loop
  std::deque<std::function<void()>> tasks;
  bool woken = false;
  bool running = false;
  bool ended = false;  // run() returned: posted tasks are dropped
  std::optional<int> quit_code;
  HostEvents* events = nullptr;
  // windows
  struct WindowModel {
    WindowConfig config;
    WindowState state;
    std::vector<std::string> page_scripts;
    std::vector<Delivery> deliveries;
  };
  std::map<std::string, WindowModel> windows;
  std::vector<std::string> order;
  // Every event any window received, in delivery order, with its label: readers that keep
  // their place read only what is new, and windows closed since keep theirs.
  std::vector<std::pair<std::string, Delivery>> event_log;
  std::map<std::string, TrayModel> trays;
  std::vector<Shortcut> shortcuts;
  std::vector<Shortcut> held_elsewhere;
  std::map<std::string, WindowBuild> builds;
};

class HeadlessHost::Window final : public WindowBackend {
 public:
  Window(std::shared_ptr<Models> m, std::string label) : m_(std::move(m)), label_(std::move(label)) {}
  WindowState state() const override {
    std::lock_guard lock(m_->mutex);
    return model().state;
  }
  ShellResult show() override {
    return change([](WindowState& s, const WindowConfig& c) {
      s.visible = true;
      if (c.focus && s.focusable) s.focused = true;
    });
  }
  ShellResult hide() override {
    return change([](WindowState& s, const WindowConfig&) {
      s.visible = false;
      s.focused = false;
    });
  }
  ShellResult set_focus() override {
    // As on a desktop: only a visible window can take the keyboard focus.
    return change([](WindowState& s, const WindowConfig&) { s.focused = s.visible && !s.minimized && s.focusable; });
  }
  ShellResult minimize() override {
    return change([](WindowState& s, const WindowConfig&) {
      s.minimized = true;
      s.focused = false;
    });
  }
  ShellResult unminimize() override {
    return change([](WindowState& s, const WindowConfig&) { s.minimized = false; });
  }
  ShellResult maximize() override {
    return change([](WindowState& s, const WindowConfig& c) {
      if (c.maximizable && c.resizable) s.maximized = true;
    });
  }
  ShellResult unmaximize() override {
    return change([](WindowState& s, const WindowConfig&) { s.maximized = false; });
  }
  ShellResult set_fullscreen(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.fullscreen = on; });
  }
  ShellResult set_size(Size size) override {
    return change([size](WindowState& s, const WindowConfig& c) {
      Size sz = size;
      if (c.min_size) {
        sz.width = std::max(sz.width, c.min_size->width);
        sz.height = std::max(sz.height, c.min_size->height);
      }
      if (c.max_size) {
        sz.width = std::min(sz.width, c.max_size->width);
        sz.height = std::min(sz.height, c.max_size->height);
      }
      s.inner_size = sz;
      s.outer_size = sz;
      s.physical_size = scaled(sz, s.scale_factor);
    });
  }
  ShellResult set_min_size(std::optional<Size> size) override {
    std::lock_guard lock(m_->mutex);
    auto& w = model();
    w.config.min_size = size;
    if (size) {
      w.state.inner_size.width = std::max(w.state.inner_size.width, size->width);
      w.state.inner_size.height = std::max(w.state.inner_size.height, size->height);
      w.state.outer_size = w.state.inner_size;
    }
    return {};
  }
  ShellResult set_position(Position p) override {
    return change([p](WindowState& s, const WindowConfig&) {
      s.outer_position = p;
      s.inner_position = p;
      s.physical_position = scaled(p, s.scale_factor);
    });
  }
  ShellResult center() override {
    return change([](WindowState& s, const WindowConfig&) {
      s.outer_position = centred(s.outer_size);
      s.inner_position = s.outer_position;
    });
  }
  ShellResult set_title(const std::string& title) override {
    return change([&title](WindowState& s, const WindowConfig&) { s.title = title; });
  }
  ShellResult set_decorations(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.decorated = on; });
  }
  ShellResult set_always_on_top(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.always_on_top = on; });
  }
  ShellResult set_skip_taskbar(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.skip_taskbar = on; });
  }
  ShellResult set_resizable(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.resizable = on; });
  }
  ShellResult set_focusable(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) {
      s.focusable = on;
      if (!on) s.focused = false;
    });
  }
  ShellResult set_ignore_cursor_events(bool on) override {
    return change([on](WindowState& s, const WindowConfig&) { s.ignore_cursor_events = on; });
  }
  ShellResult set_physical_size(Size size) override {
    return change([size](WindowState& s, const WindowConfig&) {
      s.physical_size = size;
      s.inner_size = scaled(size, 1.0 / s.scale_factor);
      s.outer_size = s.inner_size;
    });
  }
  ShellResult set_physical_position(Position p) override {
    return change([p](WindowState& s, const WindowConfig&) {
      s.physical_position = p;
      s.outer_position = scaled(p, 1.0 / s.scale_factor);
      s.inner_position = s.outer_position;
    });
  }
  ShellResult start_dragging() override {
    std::lock_guard lock(m_->mutex);
    if (!model().state.visible) return std::unexpected(std::string("a hidden window cannot be dragged"));
    return {};
  }
  ShellResult destroy() override {
    std::lock_guard lock(m_->mutex);
    m_->windows.erase(label_);
    std::erase(m_->order, label_);
    m_->changed.notify_all();
    return {};
  }
  void evaluate_script(const std::string& script) override {
    record(Delivery{Delivery::Kind::Script, 0, false, {}, {}, script});
  }
  void deliver_answer(std::uint64_t id, bool ok, const nlohmann::ordered_json& value) override {
    record(Delivery{Delivery::Kind::Answer, id, ok, {}, nlohmann::json(value), {}, value});
  }
  void deliver_event(const std::string& event, std::uint64_t event_id, const nlohmann::ordered_json& payload) override {
    record(Delivery{Delivery::Kind::Event, event_id, false, event, nlohmann::json(payload), {}, payload});
  }

  static Size scaled(Size size, double factor) {
    return Size{static_cast<std::uint32_t>(size.width * factor), static_cast<std::uint32_t>(size.height * factor)};
  }
  static Position scaled(Position p, double factor) {
    return Position{static_cast<std::int32_t>(p.x * factor), static_cast<std::int32_t>(p.y * factor)};
  }

  static Position centred(Size size) {
    // The model's screen is 1920 x 1080.
    return Position{(1920 - static_cast<std::int32_t>(size.width)) / 2,
                    (1080 - static_cast<std::int32_t>(size.height)) / 2};
  }

 private:
  Models::WindowModel& model() const { return m_->windows.at(label_); }
  ShellResult change(const std::function<void(WindowState&, const WindowConfig&)>& fn) {
    std::lock_guard lock(m_->mutex);
    auto it = m_->windows.find(label_);
    if (it == m_->windows.end()) return std::unexpected(fmt::format("window {} is gone", label_));
    fn(it->second.state, it->second.config);
    m_->changed.notify_all();
    return {};
  }
  void record(Delivery d) {
    std::lock_guard lock(m_->mutex);
    auto it = m_->windows.find(label_);
    if (it == m_->windows.end()) return;
    if (d.kind == Delivery::Kind::Event) m_->event_log.emplace_back(label_, d);
    it->second.deliveries.push_back(std::move(d));
    m_->changed.notify_all();
  }
  std::shared_ptr<Models> m_;
  std::string label_;
};

class HeadlessHost::Tray final : public TrayBackend {
 public:
  Tray(std::shared_ptr<Models> m, std::string id) : m_(std::move(m)), id_(std::move(id)) {}
  ~Tray() override {
    std::lock_guard lock(m_->mutex);
    m_->trays.erase(id_);
  }
  ShellResult set_tooltip(const std::string& tooltip) override {
    return change([&](TrayModel& t) { t.config.tooltip = tooltip; });
  }
  ShellResult set_icon(const Icon& icon) override {
    return change([&](TrayModel& t) { t.config.icon = icon; });
  }
  ShellResult set_visible(bool visible) override {
    return change([&](TrayModel& t) { t.visible = visible; });
  }
  ShellResult set_menu(const std::vector<MenuItem>& menu) override {
    return change([&](TrayModel& t) { t.config.menu = menu; });
  }

 private:
  ShellResult change(const std::function<void(TrayModel&)>& fn) {
    std::lock_guard lock(m_->mutex);
    auto it = m_->trays.find(id_);
    if (it == m_->trays.end()) return std::unexpected(fmt::format("tray {} is gone", id_));
    fn(it->second);
    return {};
  }
  std::shared_ptr<Models> m_;
  std::string id_;
};

class HeadlessHost::Shortcuts final : public GlobalShortcutBackend {
 public:
  explicit Shortcuts(std::shared_ptr<Models> m) : m_(std::move(m)) {}
  ShellResult register_shortcut(const Shortcut& shortcut) override {
    std::lock_guard lock(m_->mutex);
    if (std::find(m_->held_elsewhere.begin(), m_->held_elsewhere.end(), shortcut) != m_->held_elsewhere.end())
      return std::unexpected(fmt::format("{} is held by another program", shortcut_text(shortcut)));
    if (std::find(m_->shortcuts.begin(), m_->shortcuts.end(), shortcut) == m_->shortcuts.end())
      m_->shortcuts.push_back(shortcut);
    return {};
  }
  ShellResult unregister_shortcut(const Shortcut& shortcut) override {
    std::lock_guard lock(m_->mutex);
    std::erase(m_->shortcuts, shortcut);
    return {};
  }

 private:
  std::shared_ptr<Models> m_;
};

HeadlessHost::HeadlessHost(std::optional<std::filesystem::path> dialog_folder)
    : models_(std::make_shared<Models>()),
      shortcuts_(std::make_unique<Shortcuts>(models_)),
      dialogs_(std::make_unique<DialogQueue>(dialog_folder ? std::move(*dialog_folder) : default_dialog_folder())) {}

HeadlessHost::~HeadlessHost() = default;

std::string HeadlessHost::post_message_expression() const { return "window.__mk_headless_post(message)"; }

int HeadlessHost::run(HostEvents& events) {
  {
    std::lock_guard lock(models_->mutex);
    models_->events = &events;
    models_->running = true;
    models_->ended = false;
    models_->quit_code.reset();
  }
  events.loop_ready();
  events.run_main_tasks();
  int code = 0;
  for (;;) {
    std::deque<std::function<void()>> tasks;
    bool woken = false;
    {
      std::unique_lock lock(models_->mutex);
      models_->changed.wait(lock, [&] { return models_->quit_code || models_->woken || !models_->tasks.empty(); });
      if (models_->quit_code) {
        code = *models_->quit_code;
        break;
      }
      tasks.swap(models_->tasks);
      woken = models_->woken;
      models_->woken = false;
    }
    for (auto& t : tasks) t();
    if (woken || !tasks.empty()) events.run_main_tasks();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(models_->mutex);
    models_->running = false;
    models_->ended = true;
    models_->events = nullptr;
    dropped.swap(models_->tasks);
    models_->changed.notify_all();
  }
  return code;
}

void HeadlessHost::wake() {
  std::lock_guard lock(models_->mutex);
  models_->woken = true;
  models_->changed.notify_all();
}

void HeadlessHost::quit(int code) {
  std::lock_guard lock(models_->mutex);
  if (!models_->quit_code) models_->quit_code = code;
  models_->changed.notify_all();
}

std::expected<std::unique_ptr<WindowBackend>, std::string> HeadlessHost::create_window(
    const WindowConfig& config, const std::vector<std::string>& page_scripts) {
  WindowBuild build;
  {
    std::lock_guard lock(models_->mutex);
    if (auto it = models_->builds.find(config.label); it != models_->builds.end()) build = it->second;
  }
  // A slow build holds the main thread, as building a native window and its web view does.
  if (build.delay.count() > 0) std::this_thread::sleep_for(build.delay);
  if (build.failure) return std::unexpected(*build.failure);
  std::lock_guard lock(models_->mutex);
  if (models_->windows.contains(config.label))
    return std::unexpected(fmt::format("a window {} exists already", config.label));
  Models::WindowModel w;
  w.config = config;
  w.page_scripts = page_scripts;
  Size size = config.size;
  if (config.min_size) {
    size.width = std::max(size.width, config.min_size->width);
    size.height = std::max(size.height, config.min_size->height);
  }
  w.state.title = config.title;
  w.state.visible = config.visible;
  w.state.focused = config.visible && config.focus;
  w.state.decorated = config.decorations;
  w.state.resizable = config.resizable;
  w.state.maximizable = config.maximizable;
  w.state.minimizable = config.minimizable;
  w.state.closable = config.closable;
  w.state.always_on_top = config.always_on_top;
  w.state.skip_taskbar = config.skip_taskbar;
  w.state.focusable = config.focusable;
  w.state.focused = w.state.focused && config.focusable;
  w.state.transparent = config.transparent;
  w.state.inner_size = size;
  w.state.outer_size = size;
  w.state.outer_position = config.position.value_or(Window::centred(size));
  w.state.inner_position = w.state.outer_position;
  w.state.physical_size = size;  // the model's scale factor is 1
  w.state.physical_position = w.state.outer_position;
  models_->windows.emplace(config.label, std::move(w));
  models_->order.push_back(config.label);
  models_->changed.notify_all();
  return std::make_unique<Window>(models_, config.label);
}

std::expected<std::unique_ptr<TrayBackend>, std::string> HeadlessHost::create_tray(const TrayConfig& config) {
  std::lock_guard lock(models_->mutex);
  if (models_->trays.contains(config.id)) return std::unexpected(fmt::format("a tray {} exists already", config.id));
  models_->trays.emplace(config.id, TrayModel{config, true});
  return std::make_unique<Tray>(models_, config.id);
}

GlobalShortcutBackend& HeadlessHost::global_shortcuts() { return *shortcuts_; }
DialogBackend& HeadlessHost::dialogs() { return *dialogs_; }
ClipboardModel& HeadlessHost::clipboard() { return clipboard_; }

std::expected<void, platform::SysError> ClipboardModel::set_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  text_ = text;
  return {};
}

std::expected<std::string, platform::SysError> ClipboardModel::text() {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return text_;
}

void ClipboardModel::set_failure(std::optional<platform::SysError> failure) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(failure);
}

void HeadlessHost::post(std::function<void()> fn) {
  std::unique_lock lock(models_->mutex);
  if (models_->ended) {
    // The loop is over: the task is dropped (outside the lock), which also releases anyone
    // waiting for it.
    lock.unlock();
    fn = nullptr;
    return;
  }
  models_->tasks.push_back(std::move(fn));
  models_->changed.notify_all();
}

void HeadlessHost::send(const std::string& label, std::string text) {
  post([m = models_, label, text = std::move(text)] {
    if (m->events) m->events->message(label, text);
  });
}

void HeadlessHost::send_all(const std::string& label, std::vector<std::string> texts) {
  post([m = models_, label, texts = std::move(texts)] {
    for (const auto& text : texts)
      if (m->events) m->events->message(label, text);
  });
}

void HeadlessHost::click_tray(const TrayIconEvent& event) {
  post([m = models_, event] {
    if (m->events) m->events->tray_icon_event(event);
  });
}

void HeadlessHost::click_menu(const std::string& tray_id, const std::string& item_id) {
  post([m = models_, tray_id, item_id] {
    if (m->events) m->events->menu_event(tray_id, item_id);
  });
}

bool HeadlessHost::press_shortcut(const Shortcut& shortcut, ShortcutState state) {
  {
    std::lock_guard lock(models_->mutex);
    if (std::find(models_->shortcuts.begin(), models_->shortcuts.end(), shortcut) == models_->shortcuts.end())
      return false;
  }
  post([m = models_, shortcut, state] {
    if (m->events) m->events->shortcut_event(shortcut, state);
  });
  return true;
}

void HeadlessHost::close_window(const std::string& label) {
  post([m = models_, label] {
    if (m->events) m->events->window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested, {}, {}});
  });
}

void HeadlessHost::on_main(const std::function<void()>& fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  // Only the task holds the promise: a task dropped unrun breaks it and ends the wait.
  post([&fn, done = std::move(done)] {
    fn();
    done->set_value();
  });
  try {
    future.get();
  } catch (const std::future_error&) {
    // The loop ended first; the task was dropped.
  }
}

std::optional<WindowState> HeadlessHost::window_state(const std::string& label) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->windows.find(label);
  if (it == models_->windows.end()) return std::nullopt;
  return it->second.state;
}

std::optional<WindowConfig> HeadlessHost::window_config(const std::string& label) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->windows.find(label);
  if (it == models_->windows.end()) return std::nullopt;
  return it->second.config;
}

std::vector<std::string> HeadlessHost::window_labels() const {
  std::lock_guard lock(models_->mutex);
  return models_->order;
}

std::vector<Delivery> HeadlessHost::deliveries(const std::string& label) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->windows.find(label);
  if (it == models_->windows.end()) return {};
  return it->second.deliveries;
}

std::vector<std::pair<std::string, Delivery>> HeadlessHost::events_from(std::size_t first) const {
  std::lock_guard lock(models_->mutex);
  if (first >= models_->event_log.size()) return {};
  return {models_->event_log.begin() + static_cast<std::ptrdiff_t>(first), models_->event_log.end()};
}

std::size_t HeadlessHost::delivery_count(const std::string& label) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->windows.find(label);
  return it == models_->windows.end() ? 0 : it->second.deliveries.size();
}

std::vector<std::string> HeadlessHost::page_scripts(const std::string& label) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->windows.find(label);
  if (it == models_->windows.end()) return {};
  return it->second.page_scripts;
}

std::optional<TrayModel> HeadlessHost::tray(const std::string& id) const {
  std::lock_guard lock(models_->mutex);
  auto it = models_->trays.find(id);
  if (it == models_->trays.end()) return std::nullopt;
  return it->second;
}

void HeadlessHost::set_window_build(const std::string& label, WindowBuild build) {
  std::lock_guard lock(models_->mutex);
  models_->builds[label] = std::move(build);
}

void HeadlessHost::hold_shortcut_elsewhere(const Shortcut& shortcut) {
  std::lock_guard lock(models_->mutex);
  models_->held_elsewhere.push_back(shortcut);
}

bool HeadlessHost::wait_for(const std::string& label, const std::function<bool(const std::vector<Delivery>&)>& pred,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(models_->mutex);
  bool met = false;
  // A window that is gone receives nothing more: stop waiting then.
  models_->changed.wait_for(lock, timeout, [&] {
    auto it = models_->windows.find(label);
    if (it == models_->windows.end()) return true;
    met = pred(it->second.deliveries);
    return met;
  });
  return met;
}

bool HeadlessHost::running() const {
  std::lock_guard lock(models_->mutex);
  return models_->running;
}

// --- HeadlessSession -------------------------------------------------------------------

std::expected<std::unique_ptr<HeadlessSession>, std::string> HeadlessSession::start(
    Make make, RunEventHandler on_run_event, std::optional<std::filesystem::path> dialog_folder) {
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->host_ = std::make_unique<HeadlessHost>(std::move(dialog_folder));
  HeadlessSession* raw = s.get();
  s->thread_ = std::thread([raw, make = std::move(make), on_run_event = std::move(on_run_event)]() mutable {
    auto app = make(*raw->host_);
    if (!app) {
      std::lock_guard lock(raw->mutex_);
      raw->start_error_ = app.error();
      raw->exit_code_ = 1;
      raw->cv_.notify_all();
      return;
    }
    {
      std::lock_guard lock(raw->mutex_);
      raw->app_ = *app;
    }
    auto handler = [raw, on_run_event](App& a, RunEvent& e) {
      if (on_run_event) on_run_event(a, e);
      if (e.kind() == RunEvent::Kind::Ready) {
        std::lock_guard lock(raw->mutex_);
        raw->started_ = true;
        raw->cv_.notify_all();
      }
    };
    int code = app->run(handler);
    std::lock_guard lock(raw->mutex_);
    raw->exit_code_ = code;
    raw->cv_.notify_all();
  });
  std::unique_lock lock(s->mutex_);
  s->cv_.wait(lock, [&] { return s->started_ || s->exit_code_.has_value(); });
  if (!s->started_) {
    std::string error = s->start_error_.value_or(
        fmt::format("the application stopped during set-up (exit code {})", s->exit_code_.value_or(1)));
    lock.unlock();
    s->thread_.join();
    return std::unexpected(error);
  }
  return s;
}

HeadlessSession::~HeadlessSession() {
  if (thread_.joinable()) {
    exit(0);
  }
}

int HeadlessSession::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (app_ && !exit_code_) app_->exit(code);
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  app_.reset();
  return exit_code_.value_or(code);
}

std::optional<Answer> HeadlessSession::invoke(const std::string& label, const std::string& cmd,
                                              const nlohmann::json& args, std::chrono::milliseconds timeout) {
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
  }
  // Counted before sending: the answer may arrive before the wait starts.
  const std::size_t before = host_->delivery_count(label);
  host_->send(label, write_wire_call(WireCall{id, cmd, args}));
  std::optional<Answer> answer;
  host_->wait_for(
      label,
      [&, checked = before](const std::vector<Delivery>& ds) mutable {
        // Each wake-up looks only at what arrived since the last one.
        for (; checked < ds.size(); ++checked) {
          const Delivery& d = ds[checked];
          if (d.kind == Delivery::Kind::Answer && d.id == id) {
            answer = Answer{d.ok, d.value, d.as_received};
            return true;
          }
        }
        return false;
      },
      timeout);
  return answer;
}

std::vector<std::optional<Answer>> HeadlessSession::invoke_together(
    const std::string& label, const std::vector<std::pair<std::string, nlohmann::json>>& calls,
    std::chrono::milliseconds timeout) {
  std::vector<std::uint64_t> ids;
  std::vector<std::string> texts;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [cmd, args] : calls) {
      ids.push_back(next_id_++);
      texts.push_back(write_wire_call(WireCall{ids.back(), cmd, args}));
    }
  }
  const std::size_t before = host_->delivery_count(label);
  host_->send_all(label, std::move(texts));
  std::vector<std::optional<Answer>> answers(ids.size());
  std::size_t missing = ids.size();
  host_->wait_for(
      label,
      [&, checked = before](const std::vector<Delivery>& ds) mutable {
        for (; checked < ds.size(); ++checked) {
          const Delivery& d = ds[checked];
          if (d.kind != Delivery::Kind::Answer) continue;
          for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == d.id && !answers[i]) {
              answers[i] = Answer{d.ok, d.value, d.as_received};
              --missing;
            }
          }
        }
        return missing == 0;
      },
      timeout);
  return answers;
}

std::vector<std::pair<std::string, Delivery>> HeadlessSession::events_from(std::size_t first) const {
  return host_->events_from(first);
}

}  // namespace mykestrix::shell::headless
