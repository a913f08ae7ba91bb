#pragma once
// The whole application core on the headless host, on a machine profile of the test's own,
// with the helper manager searching the helper rig's folder (the scripted fake helper).
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/shell/headless/headless_host.h"
#include "tests/privileged_client/helper_rig.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {

class AppSession {
 public:
  // `before_start` runs after the profile exists and before the application is built.
  explicit AppSession(nlohmann::json helper_script = nlohmann::json::object(),
                      const std::function<void(TestMachine&)>& before_start = {});
  ~AppSession();

  shell::headless::Answer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  shell::headless::HeadlessSession& session() { return *session_; }
  shell::headless::HeadlessHost& host() { return session_->host(); }
  shell::App& app() { return session_->app(); }
  TestMachine& machine() { return machine_; }
  HelperRig& rig() { return rig_; }
  // The back-end log file's text so far.
  std::string log_text() const;
  int exit(int code = 0);

  std::optional<std::string> start_error;

 private:
  TestMachine machine_;
  HelperRig rig_;
  std::unique_ptr<shell::headless::HeadlessSession> session_;
};

}  // namespace mykestrix::test
