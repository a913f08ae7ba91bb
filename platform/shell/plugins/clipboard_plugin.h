#pragma once
// The clipboard plugin ("clipboard-manager"): text to and from the desktop's clipboard
// (platform/clipboard.h, held by the host).
//   write_text {text} -> null
//   read_text -> text (empty when the clipboard holds no text)
// A clipboard that cannot be used rejects the call with the system's reason.
#include "platform/shell/plugin.h"

namespace mykestrix::shell::clipboard_plugin {

class ClipboardPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::clipboard_plugin
