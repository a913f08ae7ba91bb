#include "platform/shell/plugins/opener_plugin.h"

#include <fmt/format.h>

#include "platform/elevation.h"
#include "platform/shell/invoke.h"
#include "platform/shell/plugins/path_plugin.h"

namespace mykestrix::shell::opener_plugin {

bool OpenerPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "open_url") {
    auto url = call.arg<std::string>("url");
    if (!url) return call.reject(url.error()), true;
    auto r = platform::shell_execute({"open", *url, {}, {}, false});
    if (!r) return call.reject(fmt::format("cannot open {}: {}", *url, r.error().message)), true;
    call.resolve(nullptr);
    return true;
  }
  if (command == "reveal_item_in_dir") {
    auto path = call.arg<std::string>("path");
    if (!path) return call.reject(path.error()), true;
    if (!path_plugin::is_absolute(*path)) return call.reject(fmt::format("{} is not an absolute path", *path)), true;
    // Explorer splits its own command line: the path is one quoted argument after "/select,".
    auto r = platform::shell_execute({"open", "explorer.exe", fmt::format("/select,\"{}\"", *path), {}, false});
    if (!r) return call.reject(fmt::format("cannot show {}: {}", *path, r.error().message)), true;
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::opener_plugin
