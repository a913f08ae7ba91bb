#include "platform/shell/plugins/clipboard_plugin.h"

#include <fmt/format.h>

#include "platform/shell/invoke.h"

namespace mykestrix::shell::clipboard_plugin {

bool ClipboardPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "write_text") {
    auto text = call.arg<std::string>("text");
    if (!text) return call.reject(text.error()), true;
    auto written = call.app.clipboard().set_text(*text);
    if (!written) return call.reject(fmt::format("cannot write the clipboard: {}", written.error().display())), true;
    call.resolve(nullptr);
    return true;
  }
  if (command == "read_text") {
    auto text = call.app.clipboard().text();
    if (!text) return call.reject(fmt::format("cannot read the clipboard: {}", text.error().display())), true;
    call.resolve(std::move(*text));
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::clipboard_plugin
