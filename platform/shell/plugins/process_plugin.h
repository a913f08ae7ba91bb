#pragma once
// The process plugin ("process"): the pages end the application or start it anew.
//   exit {code?} -> (the application exits; the page gets no answer once it is gone)
//   restart -> a new instance is started detached, then the application exits with 0
#include <string>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::process_plugin {

class ProcessPlugin final : public Plugin {
 public:
  // `program`: what restart starts (empty: the running program), with `args`.
  explicit ProcessPlugin(std::string program = {}, std::vector<std::string> args = {});
  std::string_view name() const override { return "process"; }
  bool invoke(std::string_view command, Invoke& call) override;

 private:
  std::string program_;
  std::vector<std::string> args_;
};

}  // namespace mykestrix::shell::process_plugin
