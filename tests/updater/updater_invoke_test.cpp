// The application as built carries the updater plugin with the configured key: through
// mykestrix-invoke, a check against the local TLS server answers, and the shipped key is
// the one a package must be signed with (a package signed with a key of the test's own is
// refused before anything of it runs).
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/tls_server/tls_server.h"
#include "tests/updater/update_keys.h"

namespace mykestrix::shell::updater {
namespace {

using mykestrix::test::Reply;

// The answers mykestrix-invoke printed, one JSON line each ({"ok": ...} or {"err": ...}).
std::vector<nlohmann::json> invoke(std::vector<std::string> args) {
  args.insert(args.begin(), {"--timeout", "15000"});
  return mykestrix::test::run_invoke({.args = std::move(args), .time_limit = std::chrono::seconds(60)}).answers;
}

TEST(UpdaterInTheApplication, ChecksAndRefusesAPackageOfAnotherKey) {
  mykestrix::test::TestMachine machine;
  mykestrix::test::TlsServer server;
  mykestrix::updater::test::SigningKey stranger;
  mykestrix::test::TempDir dir("mk-upd-invoke");
  const auto package = dir.path() / "MyKestrix_9.0.0_x64-setup.exe";
  std::ofstream(package, std::ios::binary) << mykestrix::test::read_file(mykestrix::test::fake_tool_path());
  server.set("/p/MyKestrix_9.0.0_x64-setup.exe", Reply{.body = mykestrix::test::read_file(package)});
  const nlohmann::json manifest = {{"version", "9.0.0"},
                                   {"url", server.url("/p/MyKestrix_9.0.0_x64-setup.exe")},
                                   {"signature", mykestrix::updater::test::base64(stranger.sign(package))}};
  server.set("/latest.json", Reply{.body = manifest.dump()});
  machine.write_file(
      "services.json",
      nlohmann::json{{"CA_FILE", server.ca_file().string()}, {"UPDATER_ENDPOINT", server.url("/latest.json")}}.dump());

  const auto answers = invoke({"plugin:updater|check", "{}", "plugin:updater|download_and_install", R"({"rid":1})"});
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0].contains("ok")) << answers[0].dump();
  EXPECT_EQ(answers[0]["ok"]["version"], "9.0.0");
  EXPECT_EQ(answers[0]["ok"]["currentVersion"], "1.1.3");
  ASSERT_TRUE(answers[1].contains("err")) << answers[1].dump();
  EXPECT_NE(answers[1]["err"].get<std::string>().find("not with the configured key"), std::string::npos)
      << answers[1].dump();
  EXPECT_TRUE(machine.tool_calls("MyKestrix_9.0.0_x64-setup.exe").empty());
}

}  // namespace
}  // namespace mykestrix::shell::updater
