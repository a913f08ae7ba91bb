// The download and catalogue commands through mykestrix-invoke, the whole application in a
// real child process, against the local TLS server: answers, events, standard-error lines
// and the log, none of which may carry the catalogue's key or a link's query.
#include <filesystem>

#include <gtest/gtest.h>

#include "crypto/sha256.h"
#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"
#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::downloads {
namespace {

using mykestrix::test::Reply;
namespace fs = std::filesystem;

constexpr const char* KEY = "k-invoke-secret-9";

using mykestrix::test::InvokeRun;

InvokeRun invoke(std::vector<std::string> args) {
  args.insert(args.begin(), {"--timeout", "10000", "--wait-events", "1500"});
  return mykestrix::test::run_invoke({.args = std::move(args)});
}

TEST(DownloadsThroughInvoke, EveryCommandAgainstTheLocalServer) {
  mykestrix::test::TestMachine machine;
  mykestrix::test::TlsServer server;
  machine.write_file("services.json", nlohmann::json{{"CA_FILE", server.ca_file().string()},
                                                     {"DRIVER_API_BASE_URL", server.origin()},
                                                     {"DRIVER_API_KEY", KEY}}
                                          .dump());
  const std::string body = std::string(3000, 'd');
  server.set("/files/driver.zip",
             Reply{.headers = {{"Content-Disposition", "attachment; filename=driver.zip"}}, .body = body});
  server.set("/files/slow.zip", Reply{.body = std::string(5000, 's'), .stall_after = 100});
  server.set("/files/gone.zip", Reply{.status = 404, .ranges = false});
  server.set("/api/search-driver-sku", Reply{.body = R"({"success":true,"driver":[]})", .ranges = false});
  server.set("/api/search-driver-hwid", Reply{.body = R"({"data":[]})", .ranges = false});
  server.set("/api/product-image", Reply{.body = R"({"product":{"model":"X"}})", .ranges = false});
  const std::string link = server.url("/files/driver.zip?token=signed-123");
  auto arg = [](nlohmann::json j) { return j.dump(); };

  const InvokeRun run = invoke({
      "start_download",
      arg({{"id", "a"}, {"url", link}, {"fileName", "driver.zip"}, {"expectedSha256", crypto::sha256_hex(body)}}),
      "start_download",
      arg({{"id", "s"}, {"url", server.url("/files/slow.zip")}, {"fileName", "slow.zip"}}),
      "start_download",
      arg({{"id", "g"}, {"url", server.url("/files/gone.zip")}, {"fileName", "gone.zip"}}),
      "get_driver_api_config",
      "{}",
      "search_driver_by_sku",
      arg({{"sku", "X1"}}),
      "search_driver_by_hwid",
      arg({{"hwid", "PCI\\VEN_8086"}}),
      "get_driver_product_info",
      arg({{"sku", "X1"}}),
      "probe_driver_download",
      arg({{"url", link}}),
      "pause_download",
      arg({{"id", "s"}}),
      "resume_download",
      arg({{"id", "s"}}),
      "verify_download",
      arg({{"id", "g"}, {"expectedSha256", "00"}}),
      "get_downloads",
      "{}",
      "clear_completed_downloads",
      "{}",
      "cancel_download",
      arg({{"id", "s"}}),
  });
  server.release_stalls();
  const auto& a = run.answers;
  ASSERT_EQ(a.size(), 14u) << run.err;
  const std::string drivers = "C:\\Users\\" + machine.user() + "\\Documents\\MyKestrix\\Drivers\\";
  EXPECT_EQ(a[0], (nlohmann::json{{"ok", drivers + "driver.zip"}}));
  EXPECT_EQ(a[3], (nlohmann::json{{"ok", {{"baseUrl", server.origin()}}}}));
  EXPECT_EQ(a[4], (nlohmann::json{{"ok", {{"driver", nlohmann::json::array()}, {"success", true}}}}));
  EXPECT_EQ(a[5], (nlohmann::json{{"ok", {{"data", nlohmann::json::array()}}}}));
  EXPECT_EQ(a[7]["ok"]["fileName"], "driver.zip");
  EXPECT_EQ(a[7]["ok"]["fileSizeBytes"], body.size());
  EXPECT_TRUE(a[8]["ok"].is_null());
  EXPECT_TRUE(a[9]["ok"].is_null());
  ASSERT_TRUE(a[10].contains("err")) << a[10];
  EXPECT_TRUE(a[10]["err"].get<std::string>().starts_with("Failed to open file for SHA256: "));
  EXPECT_EQ(a[11]["ok"].size(), 3u);
  EXPECT_TRUE(a[13]["ok"].is_null());

  std::vector<std::string> statuses;
  bool removed = false;
  for (const auto& l : run.events) {
    if (l.value("event", "") == "download-progress" && l["payload"]["id"] == "a")
      statuses.push_back(l["payload"]["status"]);
    if (l.value("event", "") == "download-removed") removed = l["payload"] == "s";
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Downloading", "Completed", "Verifying", "Verified"}));
  EXPECT_TRUE(removed);

  const std::string shown = server.url("/files/driver.zip");
  const auto get_line = run.err.find("[download_manager] GET " + shown + " (resume from 0 bytes)");
  const auto http_line = run.err.find("[download_manager] HTTP 200 OK for " + shown + "\n");
  const auto total_line = run.err.find("[download_manager] total_bytes=3000, resume_from=0");
  const auto done_line = run.err.find("[download_manager] Download complete: " + drivers + "driver.zip");
  ASSERT_NE(get_line, std::string::npos) << run.err;
  ASSERT_NE(http_line, std::string::npos) << run.err;
  EXPECT_LT(get_line, http_line);
  EXPECT_LT(http_line, total_line);
  EXPECT_LT(total_line, done_line);
  EXPECT_NE(run.err.find("[download_manager] Download error for g: Download service is currently unavailable."),
            std::string::npos);
  EXPECT_EQ(run.err.find("signed-123"), std::string::npos);

  // Every GET went to the catalogue's origin and carried the key; the probe's HEAD did not.
  // The key appears in no answer, event, line or log.
  for (const auto& r : server.requests()) {
    const bool keyed = r.header("x-api-key") == KEY || (r.params.contains("api_key") && r.params.at("api_key") == KEY);
    EXPECT_EQ(keyed, r.method == "GET") << r.method << " " << r.target;
  }
  std::string everything = run.out + run.err;
  const fs::path logs =
      machine.drive_c() / "Users" / machine.user() / "AppData" / "Local" / "KestrixWorks.MyKestrixV1" / "logs";
  std::error_code ec;
  for (auto it = fs::directory_iterator(logs, ec); !ec && it != fs::directory_iterator(); ++it)
    everything += mykestrix::test::read_file(it->path());
  EXPECT_EQ(everything.find(KEY), std::string::npos);
  EXPECT_EQ(mykestrix::test::read_file(machine.drive_c() / "Users" / machine.user() / "Documents" / "MyKestrix" /
                                       "Drivers" / "driver.zip"),
            body);
}

}  // namespace
}  // namespace mykestrix::downloads
