#pragma once
// The dialog plugin ("dialog"): the pages' native dialogs through the host's
// DialogBackend (answered from the profile's queue on the headless host and in tests).
//   message {message, title?, kind?: "info"|"warning"|"error", okLabel?} -> null
//   ask / confirm {message, title?, kind?, okLabel?, cancelLabel?} -> bool
//   open {title?, directory?, multiple?, defaultPath?, filters?: [{name, extensions}]}
//        -> null (cancelled) | path | [path, ...] with multiple
//   save {title?, defaultPath?, filters?} -> null | path
#include "platform/shell/plugin.h"

namespace mykestrix::shell::dialog_plugin {

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::dialog_plugin
