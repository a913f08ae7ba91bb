#include "platform/shell/app_core.h"

#include <thread>

#include "platform/shell/base_dirs.h"

namespace mykestrix::shell::detail {

AppCore::AppCore(Context context, Host& host, std::unique_ptr<CommandTaskRuntime> runtime)
    : context_(std::move(context)),
      host_(host),
      runtime_(std::move(runtime)),
      main_thread_(std::this_thread::get_id()),
      scope_vars_(base_directories()) {}

AppCore::~AppCore() {
  states_.clear();
  // Timers of plugins (the store's delayed saves) point at their plugin: the runtime
  // ends first, then the plugins go.
  auto teardown = [rt = std::move(runtime_), plugins = std::move(plugins_)]() mutable {
    rt->shutdown();
    plugins.clear();
    rt.reset();
  };
  if (on_runtime_thread()) {
    // The last handle died inside a task: the pools cannot be joined from their own
    // thread, so another thread does it.
    std::thread(std::move(teardown)).detach();
  } else {
    teardown();
  }
}

}  // namespace mykestrix::shell::detail
