#include "tests/downloads/download_rig.h"

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "driver_api/driver_api_commands.h"
#include "downloads/download_commands.h"
#include "tests/support/files.h"

namespace mykestrix::downloads::test {

DownloadRig::DownloadRig(DownloadLimits limits)
    : place_(std::make_unique<RigPlace>(nlohmann::json{{"CA_FILE", server_.ca_file().string()},
                                                       {"DRIVER_API_BASE_URL", server_.origin() + "/"},
                                                       {"DRIVER_API_KEY", API_KEY}})),
      manager_(std::make_shared<DownloadManager>(limits)) {
  auto registry = std::make_shared<commands::CommandRegistry>();
  EXPECT_TRUE(register_download_commands(*registry));
  EXPECT_TRUE(driver_api::register_driver_api_commands(*registry));
  auto manager = manager_;
  auto session = shell::headless::HeadlessSession::start(
      [registry, manager](shell::headless::HeadlessHost& host) -> std::expected<shell::App, std::string> {
        shell::Context context;
        context.config.product_name = "MyKestrix";
        context.config.identifier = "KestrixWorks.MyKestrixV1";
        shell::WindowConfig main;
        main.label = "main";
        context.config.windows = {main};
        shell::Builder builder;
        builder.setup([manager](shell::App& app) -> shell::ShellResult {
          app.manage(manager);
          return {};
        });
        builder.invoke_handler(commands::make_invoke_handler(registry));
        return builder.build(std::move(context), host);
      },
      {});
  if (!session) {
    ADD_FAILURE() << session.error();
    return;
  }
  session_ = std::move(*session);
}

DownloadRig::~DownloadRig() {
  server_.release_stalls();
  manager_->shutdown();
  if (session_) session_->exit(0);
}

shell::headless::Answer DownloadRig::call(const std::string& cmd, const nlohmann::json& args) {
  auto answer = session_->invoke("main", cmd, args, std::chrono::seconds(10));
  if (!answer) {
    ADD_FAILURE() << cmd << " gave no answer within 10 s";
    return {};
  }
  return *answer;
}

std::string DownloadRig::start(const std::string& id, const std::string& path, const std::string& file_name,
                               nlohmann::json extra) {
  nlohmann::json args = {{"id", id}, {"url", server_.url(path)}, {"fileName", file_name}};
  args.update(extra);
  auto answer = call("start_download", args);
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  return answer.value.is_string() ? answer.value.get<std::string>() : std::string();
}

nlohmann::json DownloadRig::record(const std::string& id) {
  auto answer = call("get_downloads");
  for (const auto& r : answer.value)
    if (r["id"] == id) return r;
  return nullptr;
}

bool DownloadRig::wait_status(const std::string& id, const std::string& status) {
  const bool reached =
      mykestrix::test::wait_until([&] { return record(id).value("status", "") == status; }, std::chrono::seconds(10));
  if (!reached) ADD_FAILURE() << id << " never reached " << status << ": " << record(id).dump();
  return reached;
}

bool DownloadRig::wait_idle(const std::string& id) {
  return mykestrix::test::wait_until([&] { return !manager_->task_running(id); }, std::chrono::seconds(10));
}

std::vector<shell::headless::Delivery> DownloadRig::events() const {
  std::vector<shell::headless::Delivery> out;
  for (auto& d : session_->host().deliveries("main"))
    if (d.kind == shell::headless::Delivery::Kind::Event) out.push_back(d);
  return out;
}

std::vector<nlohmann::json> DownloadRig::progress(const std::string& id) const {
  std::vector<nlohmann::json> out;
  for (auto& e : events())
    if (e.event == "download-progress" && e.value["id"] == id) out.push_back(e.value);
  return out;
}

std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return out;
}

}  // namespace mykestrix::downloads::test
