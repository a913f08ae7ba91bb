// The application as built for Windows carries the updater plugin with the configured key:
// through mykestrix-invoke.exe under wine, a check against the Linux TLS server on loopback
// answers, and a package signed with a key of the build's own is refused before anything of
// it runs (the package is the fake adb, which logs every run to FAKE_ADB_STATE).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_services.h"
#include "tests/support/tls_server/tls_server.h"
#include "tests/updater/update_keys.h"

namespace mykestrix::shell::updater {
namespace {

using mykestrix::test::Reply;
using mykestrix::test::TlsServer;

TEST(UpdaterInTheApplication, ChecksAndRefusesAPackageOfAnotherKey) {
  const std::filesystem::path package = MK_STRANGER_PACKAGE;
  const std::string bytes = mykestrix::test::read_file(package);
  const std::string signature = mykestrix::test::read_file(package.string() + ".minisig");
  ASSERT_FALSE(bytes.empty()) << package;
  ASSERT_FALSE(signature.empty()) << "the build signs the package";

  // RSA keys: wine's checks of ECDSA signatures fail now and then.
  TlsServer server(TlsServer::Trust::Trusted, TlsServer::Keys::Rsa);
  server.set("/p/MyKestrix_9.0.0_x64-setup.exe", Reply{.body = bytes});
  const nlohmann::json manifest = {{"version", "9.0.0"},
                                   {"url", server.url("/p/MyKestrix_9.0.0_x64-setup.exe")},
                                   {"signature", mykestrix::updater::test::base64(signature)}};
  server.set("/latest.json", Reply{.body = manifest.dump()});
  mykestrix::test::TestServices services(
      {{"CA_FILE", server.ca_file().string()}, {"UPDATER_ENDPOINT", server.url("/latest.json")}});
  mykestrix::test::TempDir trace("mk-upd-trace");

  auto run = mykestrix::test::run_invoke({.args = {"--timeout", "15000", "plugin:updater|check", "{}",
                                                   "plugin:updater|download_and_install", R"({"rid":1})"},
                                          .env = {{"FAKE_ADB_STATE", trace.path().string()}},
                                          .time_limit = std::chrono::seconds(60)});
  ASSERT_EQ(run.answers.size(), 2u) << run.out << run.err;
  ASSERT_TRUE(run.answers[0].contains("ok")) << run.answers[0].dump();
  EXPECT_EQ(run.answers[0]["ok"]["version"], "9.0.0");
  EXPECT_EQ(run.answers[0]["ok"]["currentVersion"], "1.1.3");
  ASSERT_TRUE(run.answers[1].contains("err")) << run.answers[1].dump();
  EXPECT_NE(run.answers[1]["err"].get<std::string>().find("not with the configured key"), std::string::npos)
      << run.answers[1].dump();
  EXPECT_EQ(server.requests("/p/MyKestrix_9.0.0_x64-setup.exe").size(), 1u) << "the package was fetched";
  EXPECT_FALSE(std::filesystem::exists(trace.path() / "calls.log")) << "the refused package ran";
}

}  // namespace
}  // namespace mykestrix::shell::updater
