#include "tests/app/app_session.h"

#include <fstream>
#include <sstream>

#include "app/run.h"
#include "platform/log/log.h"
#include "platform/paths.h"

namespace mykestrix::test {

AppSession::AppSession(nlohmann::json helper_script, const std::function<void(TestMachine&)>& before_start)
    : rig_(std::move(helper_script), false) {
  if (before_start) before_start(machine_);
  app::AppOptions options;
  options.console = log::Target::Kind::Stderr;
  auto rig_options = rig_.options();
  options.make_manager = [rig_options] { return std::make_shared<privileged::PrivilegedHelperManager>(rig_options); };
  auto started = shell::headless::HeadlessSession::start(
      [options](shell::headless::HeadlessHost& host) -> std::expected<shell::App, std::string> {
        auto app = app::build_application(host, options);
        if (!app) return std::unexpected(app.error().message);
        return std::move(*app);
      },
      app::on_run_event);
  if (started)
    session_ = std::move(*started);
  else
    start_error = started.error();
}

AppSession::~AppSession() {
  if (session_) session_->exit(0);
}

int AppSession::exit(int code) {
  int result = session_->exit(code);
  log::flush();
  return result;
}

shell::headless::Answer AppSession::call(const std::string& cmd, const nlohmann::json& args) {
  auto answer = session_->invoke("main", cmd, args, std::chrono::seconds(30));
  if (!answer) return shell::headless::Answer{false, "no answer within 30 s"};
  return *answer;
}

std::string AppSession::log_text() const {
  log::flush();
  std::ifstream in(platform::to_native(platform::known_folder(platform::KnownFolder::AppLog)) /
                   "mykestrix-backend.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mykestrix::test
