// The updater plugin through the real invoke path and grants, on a test configuration that
// differs from the shipped one only in its key (one made with minisign for the test) and its
// endpoint; the machine profile's services point it at a local TLS server. The package is the
// recording tool fake, so the installer's run is recorded.
#include <gtest/gtest.h>

#include <fstream>

#include "config/app_config.h"
#include "platform/paths.h"
#include "platform/shell/headless/headless_host.h"
#include "updater/updater_plugin.h"
#include "tests/support/files.h"
#include "tests/support/test_machine.h"
#include "tests/support/tls_server/tls_server.h"
#include "tests/updater/update_keys.h"

namespace mykestrix::shell::updater {
namespace {

namespace fs = std::filesystem;
using mykestrix::test::Reply;
using mykestrix::updater::test::base64;
using mykestrix::updater::test::SigningKey;

constexpr const char* PACKAGE = "MyKestrix_1.2.0_x64-setup.exe";
constexpr const char* MANIFEST_PATH = "/files/v1/latest.json";

// The shipped configuration with the test's key and an endpoint nobody answers.
Context test_context(const std::string& pubkey) {
  auto j = nlohmann::json::parse(config::embedded_app_config());
  j["plugins"]["updater"]["pubkey"] = pubkey;
  j["plugins"]["updater"]["endpoints"] = {"https://127.0.0.1:" + std::to_string(mykestrix::test::closed_port()) +
                                          MANIFEST_PATH};
  auto config = config::app_config_from_json(j);
  EXPECT_TRUE(config) << config.error();
  auto grants = config::grants_from_texts(config::embedded_capabilities());
  EXPECT_TRUE(grants) << grants.error();
  Context context;
  context.config = *config;
  context.grants = *grants;
  return context;
}

class UpdaterRig : public ::testing::Test {
 protected:
  void SetUp() override {
    package_bytes = mykestrix::test::read_file(mykestrix::test::fake_tool_path());
    ASSERT_FALSE(package_bytes.empty());
    signed_copy = key_dir.path() / PACKAGE;
    std::ofstream(signed_copy, std::ios::binary) << package_bytes;
    signature = key.sign(signed_copy);
    set_services();
    serve_package(package_bytes);
    serve_manifest("1.2.0");
  }
  void TearDown() override {
    if (session) session->exit(0);
  }

  void set_services(nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json services = {{"CA_FILE", server.ca_file().string()}, {ENDPOINT_SETTING, server.url(MANIFEST_PATH)}};
    services.update(extra);
    machine.write_file("services.json", services.dump());
  }
  void serve_package(const std::string& bytes) {
    Reply reply;
    reply.body = bytes;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    server.set(std::string("/files/v1/") + PACKAGE, reply);
  }
  void serve_manifest(const std::string& version, nlohmann::json patch = nlohmann::json::object()) {
    nlohmann::json manifest = {{"version", version},
                               {"notes", "Faster start-up.\nFixes."},
                               {"pub_date", "2026-12-20T10:00:00Z"},
                               {"url", server.url(std::string("/files/v1/") + PACKAGE)},
                               {"signature", base64(signature)}};
    manifest.update(patch);
    Reply reply;
    reply.body = manifest.dump();
    reply.headers = {{"Content-Type", "application/json"}};
    server.set(MANIFEST_PATH, reply);
  }
  void start(const std::string& pubkey, UpdaterOptions options = {}) {
    auto context = test_context(pubkey);
    auto started = headless::HeadlessSession::start([context, options](headless::HeadlessHost& host) mutable {
      Builder builder;
      builder.plugin(std::make_unique<UpdaterPlugin>(options));
      return builder.build(std::move(context), host);
    });
    ASSERT_TRUE(started) << started.error();
    session = std::move(*started);
  }
  void start() { start(key.config_pubkey()); }

  headless::Answer call(const std::string& command, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = session->invoke("main", "plugin:updater|" + command, args, std::chrono::seconds(20));
    if (!answer) {
      ADD_FAILURE() << command << " gave no answer within 20 s";
      return {};
    }
    return *answer;
  }
  std::uint64_t found_rid() {
    auto found = call("check");
    EXPECT_TRUE(found.ok) << found.value.dump();
    EXPECT_TRUE(found.value.is_object()) << found.value.dump();
    return found.value.is_object() ? found.value.value("rid", std::uint64_t{0}) : 0;
  }
  std::vector<nlohmann::json> progress() const {
    std::vector<nlohmann::json> out;
    for (const auto& [label, delivery] : session->events())
      if (label == "main" && delivery.event == PROGRESS_EVENT) out.push_back(delivery.value);
    return out;
  }
  std::vector<nlohmann::json> installer_runs() const { return machine.tool_calls(PACKAGE); }
  fs::path updates_folder() const {
    return platform::to_native(platform::known_folder(platform::KnownFolder::Temp)) / "MyKestrix-updates";
  }
  bool no_package_left() const {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(updates_folder(), ec))
      if (entry.is_regular_file()) return false;
    return true;
  }

  mykestrix::test::TestMachine machine;
  mykestrix::test::TlsServer server;
  SigningKey key;
  mykestrix::test::TempDir key_dir{"mk-update-package"};
  fs::path signed_copy;
  std::string package_bytes;
  std::string signature;
  std::unique_ptr<headless::HeadlessSession> session;
};

TEST_F(UpdaterRig, OffersOnlyANewerVersion) {
  start();
  struct Case {
    const char* name;
    const char* version;
    bool offered;
  };
  const std::vector<Case> cases = {{"newer minor", "1.2.0", true},
                                   {"newer patch", "1.1.4", true},
                                   {"same", "1.1.3", false},
                                   {"older", "1.0.9", false},
                                   {"pre-release of the same", "1.1.3-rc.1", false},
                                   {"pre-release of the next", "1.1.4-rc.1", true}};
  for (const auto& c : cases) {
    serve_manifest(c.version);
    auto answer = call("check");
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value.dump();
    if (!c.offered) {
      EXPECT_TRUE(answer.value.is_null()) << c.name << ": " << answer.value.dump();
      continue;
    }
    ASSERT_TRUE(answer.value.is_object()) << c.name;
    EXPECT_EQ(answer.value["version"], c.version) << c.name;
    EXPECT_EQ(answer.value["currentVersion"], "1.1.3") << c.name;
    EXPECT_EQ(answer.value["body"], "Faster start-up.\nFixes.") << c.name;
    EXPECT_EQ(answer.value["date"], "2026-12-20T10:00:00Z") << c.name;
  }
  const auto seen = server.requests(MANIFEST_PATH);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().header("user-agent"), "MyKestrix/1.1.3");
}

TEST_F(UpdaterRig, ServerAnswersOtherThanAManifest) {
  start();
  Reply none;
  none.status = 204;
  server.set(MANIFEST_PATH, none);
  auto answer = call("check");
  EXPECT_TRUE(answer.ok && answer.value.is_null()) << "204 means nothing to offer: " << answer.value.dump();

  struct Case {
    const char* name;
    int status;
    std::string body;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"missing", 404, "", "404 Not Found"},
      {"not json", 200, "<html>", "not JSON"},
      {"no signature", 200, R"({"version":"1.2.0","url":"https://x.example/p.exe"})", "signature"},
  };
  for (const auto& c : cases) {
    Reply reply;
    reply.status = c.status;
    reply.body = c.body;
    server.set(MANIFEST_PATH, reply);
    auto failed = call("check");
    EXPECT_FALSE(failed.ok) << c.name;
    EXPECT_NE(failed.value.dump().find(c.error_part), std::string::npos) << c.name << ": " << failed.value.dump();
  }
}

TEST_F(UpdaterRig, WithoutTheSettingTheConfiguredEndpointIsAsked) {
  machine.write_file("services.json", nlohmann::json{{"CA_FILE", server.ca_file().string()}}.dump());
  start();
  auto answer = call("check");
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  EXPECT_NE(answer.value.dump().find("could not connect"), std::string::npos) << answer.value.dump();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterRig, InstallsACheckedPackageAndReportsProgress) {
  machine.script_tool(PACKAGE, {{"answers", {{{"exit_code", 0}}}}});
  start();
  const auto rid = found_rid();
  auto installed = call("download_and_install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value.dump();

  const auto runs = installer_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["argv"].size(), 2u);
  EXPECT_EQ(runs[0]["argv"][1], "/S");

  const auto events = progress();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["contentLength"], package_bytes.size());
  EXPECT_EQ(events.back()["event"], "Finished");
  std::uint64_t total = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["rid"], rid);
    if (e["event"] == "Progress") total += e["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(total, package_bytes.size());
  EXPECT_TRUE(no_package_left()) << "the installed package is removed";
}

TEST_F(UpdaterRig, DownloadThenInstallAsTwoCalls) {
  start();
  const auto rid = found_rid();
  ASSERT_TRUE(call("download", {{"rid", rid}}).ok);
  EXPECT_TRUE(installer_runs().empty()) << "download alone runs nothing";
  auto installed = call("install", {{"rid", rid}});
  EXPECT_TRUE(installed.ok) << installed.value.dump();
  EXPECT_EQ(installer_runs().size(), 1u);
  auto again = call("install", {{"rid", rid}});
  EXPECT_FALSE(again.ok) << "a spent package is not run twice";
  EXPECT_EQ(installer_runs().size(), 1u);
}

TEST_F(UpdaterRig, PackagesThatFailTheCheckNeverRun) {
  SigningKey stranger;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* error_part;
  };
  const std::vector<Case> cases = {
      {"tampered package",
       [&] {
         std::string tampered = package_bytes;
         tampered[tampered.size() / 2] ^= 0x01;
         serve_package(tampered);
       },
       "signature"},
      {"signed by another key",
       [&] {
         serve_manifest("1.2.0", {{"signature", base64(stranger.sign(signed_copy))}});
       },
       "not with the configured key"},
      {"another key offered through the settings",
       [&] {
         set_services({{"UPDATER_PUBKEY", stranger.config_pubkey()}, {"PUBKEY", stranger.config_pubkey()}});
         serve_manifest("1.2.0", {{"signature", base64(stranger.sign(signed_copy))}});
       },
       "not with the configured key"},
      {"signature not base64",
       [&] {
         serve_manifest("1.2.0", {{"signature", "%%%"}});
       },
       "signature"},
      {"package missing", [&] { server.set(std::string("/files/v1/") + PACKAGE, Reply{404}); }, "404"},
  };
  start();
  for (const auto& c : cases) {
    set_services();
    serve_package(package_bytes);
    serve_manifest("1.2.0");
    c.arrange();
    const auto rid = found_rid();
    auto answer = call("download_and_install", {{"rid", rid}});
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_NE(answer.value.dump().find(c.error_part), std::string::npos) << c.name << ": " << answer.value.dump();
    EXPECT_TRUE(installer_runs().empty()) << c.name;
    EXPECT_TRUE(no_package_left()) << c.name;
  }
}

TEST_F(UpdaterRig, AFailingInstallerFailsTheInstall) {
  machine.script_tool(PACKAGE, {{"answers", {{{"exit_code", 3}}}}});
  start();
  const auto rid = found_rid();
  auto answer = call("download_and_install", {{"rid", rid}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the installer exited with code 3");
  EXPECT_EQ(installer_runs().size(), 1u);
}

TEST_F(UpdaterRig, CallsWithoutAFoundUpdateAreRefused) {
  start();
  for (const char* command : {"download", "install", "download_and_install"}) {
    auto unknown = call(command, {{"rid", 99}});
    EXPECT_FALSE(unknown.ok) << command;
    EXPECT_EQ(unknown.value, "no update with id 99 was found by a check") << command;
    EXPECT_FALSE(call(command).ok) << command << " without a rid";
  }
  const auto rid = found_rid();
  EXPECT_EQ(call("install", {{"rid", rid}}).value, "the update has not been downloaded");
  EXPECT_TRUE(installer_runs().empty());
}

TEST_F(UpdaterRig, AnUnusableConfiguredKeyFailsEveryCall) {
  start(base64("untrusted comment: nothing\nbroken\n"));
  auto answer = call("check");
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.value.dump().find("configured updater key"), std::string::npos) << answer.value.dump();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterRig, ADownloadThatStallsFailsAndRunsNothing) {
  UpdaterOptions options;
  options.stall_limit = std::chrono::milliseconds(1500);
  start(key.config_pubkey(), options);
  Reply stalled;
  stalled.body = package_bytes;
  stalled.stall_after = 100000;
  server.set(std::string("/files/v1/") + PACKAGE, stalled);
  const auto rid = found_rid();
  // Without the stall rule the call would hang past call()'s bound.
  auto answer = call("download_and_install", {{"rid", rid}});
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(installer_runs().empty());
  EXPECT_TRUE(no_package_left());
  server.release_stalls();
}

TEST_F(UpdaterRig, PlainHttpIsNeverUsed) {
  start();
  serve_manifest("1.2.0");
  set_services({{ENDPOINT_SETTING, "http://127.0.0.1:" + std::to_string(server.port()) + MANIFEST_PATH}});
  auto answer = call("check");
  EXPECT_FALSE(answer.ok) << answer.value.dump();
}

}  // namespace
}  // namespace mykestrix::shell::updater
