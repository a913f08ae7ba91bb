// The seven download commands as the pages call them.
#include <fstream>

#include <gtest/gtest.h>

#include "crypto/sha256.h"
#include "downloads/download_record.h"
#include "tests/downloads/download_rig.h"
#include "tests/support/files.h"

namespace mykestrix::downloads::test {
namespace {

using mykestrix::test::Reply;
namespace fs = std::filesystem;

Reply stalled() { return Reply{.body = pattern(5000), .stall_after = 100}; }

TEST(DownloadRecordJson, FreshRecordHasTheThirteenKeysInOrder) {
  DownloadRecord record;
  record.id = "a";
  const auto json = to_json(record);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "url", "file_name", "save_path", "status", "progress",
                                            "downloaded_bytes", "total_bytes", "speed", "expected_sha256",
                                            "actual_sha256", "error", "driver_name"}));
  EXPECT_EQ(json["status"], "Pending");
  EXPECT_EQ(json["downloaded_bytes"], 0);
  EXPECT_TRUE(json["actual_sha256"].is_null());
  EXPECT_TRUE(json["error"].is_null());
}

TEST(DownloadCommands, StartAnswersThePathInTheDriversFolder) {
  DownloadRig rig;
  rig.server().set("/f", stalled());
  const std::string drivers = rig.drivers_dir_text();
  EXPECT_EQ(rig.start("a", "/f", "driver.zip"), drivers + "\\driver.zip");
  EXPECT_EQ(rig.start("b", "/f", "..\\..\\Windows/evil.zip", {{"driverName", "Wi-Fi"}}), drivers + "\\evil.zip");
  auto b = rig.record("b");
  EXPECT_EQ(b["file_name"], "..\\..\\Windows/evil.zip");
  EXPECT_EQ(b["driver_name"], "Wi-Fi");
}

TEST(DownloadCommands, RefusedStartsRecordNothing) {
  DownloadRig rig;
  rig.server().set("/f", stalled());
  struct Case {
    const char* name;
    std::string url;
    std::string file_name;
    std::string answer;
  };
  const std::string https = rig.server().url("/f");
  auto bad_name = [](const char* reason) { return std::string("Invalid input for fileName: ") + reason; };
  const std::vector<Case> cases{
      {"http URL", "http://127.0.0.1/f", "a.zip", "Invalid input for url: Only https download URLs are supported"},
      {"upper-case scheme", "HTTPS://127.0.0.1/f", "a.zip",
       "Invalid input for url: Only https download URLs are supported"},
      {"no host", "https://", "a.zip", "Invalid input for url: The download URL names no host"},
      {"no host before the path", "https:///f", "a.zip", "Invalid input for url: The download URL names no host"},
      {"only a user and a port", "https://user@:443/f", "a.zip",
       "Invalid input for url: The download URL names no host"},
      {"empty name", https, "", bad_name("File name must name a file")},
      {"trailing separator", https, "dir\\", bad_name("File name must name a file")},
      {"dot dot", https, "a/..", bad_name("File name must name a file")},
      {"forbidden character", https, "a?.zip",
       bad_name("File name contains a character Windows does not allow in file names")},
      {"control character", https, "a\t.zip",
       bad_name("File name contains a character Windows does not allow in file names")},
      {"device name", https, "con.zip", bad_name("File name is a reserved Windows device name")},
      {"numbered device", https, "COM1", bad_name("File name is a reserved Windows device name")},
      {"trailing dot", https, "driver.", bad_name("File name must not end with a dot or a blank")},
      {"trailing blank", https, "driver ", bad_name("File name must not end with a dot or a blank")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = rig.call("start_download", {{"id", "x"}, {"url", c.url}, {"fileName", c.file_name}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
  }
  EXPECT_EQ(rig.call("get_downloads").value, nlohmann::json::array());
  EXPECT_TRUE(rig.server().requests().empty());
}

TEST(DownloadCommands, UnknownIds) {
  DownloadRig rig;
  auto pause = rig.call("pause_download", {{"id", "none"}});
  EXPECT_TRUE(pause.ok);
  EXPECT_TRUE(pause.value.is_null());
  auto resume = rig.call("resume_download", {{"id", "none"}});
  EXPECT_FALSE(resume.ok);
  EXPECT_EQ(resume.value, "Resource not found: Download not found");
  auto verify = rig.call("verify_download", {{"id", "none"}, {"expectedSha256", "00"}});
  EXPECT_EQ(verify.value, "Resource not found: Download not found");
  auto cancel = rig.call("cancel_download", {{"id", "none"}});
  EXPECT_TRUE(cancel.ok);
  auto events = rig.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "download-removed");
  EXPECT_EQ(events[0].value, "none");
  EXPECT_EQ(rig.call("get_downloads").value, nlohmann::json::array());
  EXPECT_TRUE(rig.server().requests().empty());
}

TEST(DownloadCommands, ClearCompletedKeepsUnfinishedRecordsAndEveryFile) {
  DownloadRig rig;
  rig.server().set("/ok", Reply{.body = "done"});
  rig.server().set("/missing", Reply{.status = 404, .ranges = false});
  ASSERT_TRUE(rig.call("clear_completed_downloads").ok);
  rig.start("done", "/ok", "done.zip");
  rig.start("failed", "/missing", "failed.zip");
  ASSERT_TRUE(rig.wait_status("done", "Completed"));
  ASSERT_TRUE(rig.wait_status("failed", "Failed"));
  ASSERT_TRUE(rig.call("clear_completed_downloads").ok);
  EXPECT_TRUE(rig.record("done").is_null());
  EXPECT_FALSE(rig.record("failed").is_null());
  EXPECT_TRUE(fs::exists(rig.file("done.zip")));
  int cleared = 0;
  for (auto& e : rig.events())
    if (e.event == "downloads-cleared") {
      EXPECT_TRUE(e.value.is_null());
      ++cleared;
    }
  EXPECT_EQ(cleared, 2);
}

TEST(DownloadCommands, VerifyDownload) {
  const std::string body = "driver bytes";
  const std::string digest = crypto::sha256_hex(body);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  DownloadRig rig;
  rig.server().set("/f", Reply{.body = body});
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(rig.wait_status("d", "Completed"));
  ASSERT_TRUE(rig.wait_idle("d"));

  auto ok = rig.call("verify_download", {{"id", "d"}, {"expectedSha256", upper}});
  EXPECT_EQ(ok.value, true);
  EXPECT_EQ(rig.record("d")["status"], "Verified");

  auto wrong = rig.call("verify_download", {{"id", "d"}, {"expectedSha256", "abc"}});
  EXPECT_EQ(wrong.value, false);
  auto record = rig.record("d");
  EXPECT_EQ(record["status"], "VerificationFailed");
  EXPECT_EQ(record["error"], "SHA256 mismatch. Expected: abc, Got: " + digest);

  // A file that is gone fails the verification instead of leaving it "Verifying" for good.
  fs::remove(rig.file("f.zip"));
  auto gone = rig.call("verify_download", {{"id", "d"}, {"expectedSha256", digest}});
  EXPECT_FALSE(gone.ok);
  ASSERT_TRUE(gone.value.is_string());
  EXPECT_TRUE(gone.value.get<std::string>().starts_with("Failed to open file for SHA256: ")) << gone.value;
  record = rig.record("d");
  EXPECT_EQ(record["status"], "VerificationFailed");
  EXPECT_EQ(record["error"], gone.value);
  EXPECT_EQ(record["expected_sha256"], digest);
  // Each verification sent two progress events.
  int verifying = 0;
  for (auto& e : rig.progress("d")) verifying += e["status"] == "Verifying";
  EXPECT_EQ(verifying, 3);
}

TEST(DownloadCommands, OneTaskPerIdAndOneDownloadPerFile) {
  DownloadRig rig;
  rig.server().set("/slow", stalled());
  rig.server().set("/ok", Reply{.body = "bytes"});
  rig.start("a", "/slow", "a.zip");
  ASSERT_TRUE(mykestrix::test::wait_until([&] { return rig.server().requests("/slow").size() == 1; }));

  auto again = rig.call("start_download", {{"id", "a"}, {"url", rig.server().url("/slow")}, {"fileName", "a.zip"}});
  EXPECT_EQ(again.value, "Invalid input for id: A download with this id is still running");
  auto same_file = rig.call("start_download", {{"id", "b"}, {"url", rig.server().url("/ok")}, {"fileName", "A.ZIP"}});
  EXPECT_EQ(same_file.value, "Invalid input for fileName: Another download is already saving to A.ZIP");
  auto resumed = rig.call("resume_download", {{"id", "a"}});
  EXPECT_TRUE(resumed.ok);
  EXPECT_EQ(rig.server().requests("/slow").size(), 1u);

  // Two finished downloads of one file: cancelling one leaves the file to the other.
  rig.start("c", "/ok", "shared.zip");
  ASSERT_TRUE(rig.wait_status("c", "Completed"));
  rig.start("d", "/ok", "shared.zip");
  ASSERT_TRUE(rig.wait_status("d", "Completed"));
  ASSERT_TRUE(rig.call("cancel_download", {{"id", "c"}}).ok);
  EXPECT_TRUE(fs::exists(rig.file("shared.zip")));
  ASSERT_TRUE(rig.call("cancel_download", {{"id", "d"}}).ok);
  EXPECT_FALSE(fs::exists(rig.file("shared.zip")));
}

TEST(DownloadCommands, StalledDownloadsLeaveTheCommandsAnswering) {
  DownloadRig rig;
  rig.server().set("/slow", stalled());
  for (int i = 0; i < 10; ++i) rig.start("s" + std::to_string(i), "/slow", "s" + std::to_string(i) + ".zip");
  ASSERT_TRUE(mykestrix::test::wait_until([&] { return rig.server().requests("/slow").size() == 10; }));
  // Each call is bounded by the rig (10 s); a transfer holding a runtime worker would block them.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.call("get_downloads").value.size(), 10u);
}

}  // namespace
}  // namespace mykestrix::downloads::test
