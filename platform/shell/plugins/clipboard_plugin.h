#pragma once
// The clipboard plugin ("clipboard-manager"): text to and from the system clipboard through
// the Windows tools that own it, run without a console and without a shell: "clip.exe"
// takes the text on its standard input; PowerShell's Get-Clipboard reads it back.
//   write_text {text} -> null
//   read_text -> text (empty when the clipboard holds no text)
// Failures name the tool and its exit code or the reason it could not start.
#include "platform/shell/plugin.h"

namespace mykestrix::shell::clipboard_plugin {

class ClipboardPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "clipboard-manager"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::clipboard_plugin
