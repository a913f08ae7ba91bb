#include "platform/shell/app_core.h"

#include <fmt/format.h>

namespace mykestrix::shell::detail {

std::string window_missing(std::string_view label) { return fmt::format("window not found: {}", label); }

std::expected<std::string, std::string> AppCore::create_window_main(const WindowConfig& config) {
  if (config.label.empty()) return std::unexpected(std::string("a window needs a label"));
  {
    std::lock_guard lock(windows_mutex_);
    if (windows_.contains(config.label))
      return std::unexpected(fmt::format("a window with the label {} already exists", config.label));
  }
  auto backend = host_.create_window(config, page_scripts_);
  if (!backend) return std::unexpected(backend.error());
  std::lock_guard lock(windows_mutex_);
  windows_.emplace(config.label, WindowEntry{config, std::move(*backend)});
  window_order_.push_back(config.label);
  return config.label;
}

bool AppCore::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  return windows_.find(std::string(label)) != windows_.end();
}

std::vector<std::string> AppCore::window_labels() const {
  std::lock_guard lock(windows_mutex_);
  return window_order_;
}

WindowBackend* AppCore::backend(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(std::string(label));
  return it == windows_.end() ? nullptr : it->second.backend.get();
}

ShellResult AppCore::with_backend(std::string_view label, const std::function<ShellResult(WindowBackend&)>& fn) {
  ShellResult result = std::unexpected(std::string("the event loop is not running"));
  run_sync([&] {
    WindowBackend* b = backend(label);
    result = b ? fn(*b) : ShellResult(std::unexpected(window_missing(label)));
  });
  return result;
}

void AppCore::window_gone(const std::string& label) {
  std::unique_ptr<WindowBackend> released;
  {
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    released = std::move(it->second.backend);
    windows_.erase(it);
    std::erase(window_order_, label);
  }
  released.reset();
  if (!exiting_ && window_labels().empty()) request_exit(std::nullopt);
}

ShellResult AppCore::destroy_window(const std::string& label) {
  ShellResult result = std::unexpected(std::string("the event loop is not running"));
  run_sync([&] {
    WindowBackend* b = backend(label);
    if (!b) {
      result = std::unexpected(window_missing(label));
      return;
    }
    result = b->destroy();
    if (result) window_gone(label);
  });
  return result;
}

}  // namespace mykestrix::shell::detail
