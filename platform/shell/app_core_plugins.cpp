#include "platform/shell/app_core.h"

#include <fmt/format.h>

namespace mykestrix::shell::detail {

Plugin* AppCore::plugin(std::string_view name) const {
  std::lock_guard lock(plugins_mutex_);
  for (const auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

std::vector<Plugin*> AppCore::plugin_list() const {
  std::lock_guard lock(plugins_mutex_);
  std::vector<Plugin*> out;
  for (const auto& p : plugins_) out.push_back(p.get());
  return out;
}

ShellResult AppCore::add_plugin(std::unique_ptr<Plugin> p) {
  if (!p) return std::unexpected(std::string("no plugin given"));
  if (plugin(p->name())) return std::unexpected(fmt::format("plugin {} is registered already", p->name()));
  App app = handle();
  Plugin* raw = p.get();
  {
    std::lock_guard lock(plugins_mutex_);
    plugins_.push_back(std::move(p));
  }
  ShellResult result = raw->setup(app);
  if (!result) {
    std::lock_guard lock(plugins_mutex_);
    std::erase_if(plugins_, [raw](const auto& q) { return q.get() == raw; });
    return std::unexpected(result.error());
  }
  return {};
}

}  // namespace mykestrix::shell::detail
