#pragma once
// The opener plugin ("opener"): links in the default browser, and a file shown in
// Explorer. The grants limit which URLs a page may open.
//   open_url {url} -> null
//   reveal_item_in_dir {path} -> null   (explorer.exe /select,"<path>")
#include "platform/shell/plugin.h"

namespace mykestrix::shell::opener_plugin {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  bool invoke(std::string_view command, Invoke& call) override;
};

}  // namespace mykestrix::shell::opener_plugin
