// The download engine against the local TLS server: what it asks for, what it writes, and
// the record and events it leaves, one table row per behaviour.
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "crypto/sha256.h"
#include "tests/downloads/download_rig.h"
#include "tests/support/files.h"

namespace mykestrix::downloads::test {
namespace {

using mykestrix::test::Reply;
namespace fs = std::filesystem;

constexpr std::size_t SIZE = 5000;
const std::string UNAVAILABLE = "Download service is currently unavailable. Please try again later.";

void write_part(DownloadRig& rig, const std::string& name, const std::string& bytes, const std::string& source_url) {
  fs::create_directories(rig.drivers_dir());
  std::ofstream(rig.file(name + ".part"), std::ios::binary) << bytes;
  std::ofstream(rig.file(name + ".part.source"), std::ios::binary) << crypto::sha256_hex(source_url);
}

struct EngineCase {
  const char* name;
  Reply reply;
  std::optional<std::string> part;  // a partial file of the same URL before the start
  std::string final_status;
  std::optional<std::string> error;
  std::optional<std::string> range;  // the Range header of the first request (nullopt: none)
  std::function<void(DownloadRig&, const std::vector<nlohmann::json>&)> check;
};

TEST(DownloadEngine, Table) {
  const std::string body = pattern(SIZE);
  Reply plain{.body = body};
  Reply no_ranges{.body = body, .ranges = false};
  Reply star{.body = body, .star_total = true};
  Reply missing{.status = 404, .body = "gone", .ranges = false};
  Reply cut{.body = body, .cut_after = 2000};
  // Always the whole file as 206 from 0, whatever range was asked for.
  Reply wrong_range{.status = 206, .headers = {{"Content-Range", "bytes 0-4999/5000"}}, .body = body, .ranges = false};

  const std::vector<EngineCase> cases{
      {"no partial file: no Range, whole file", plain, std::nullopt, "Completed", std::nullopt, std::nullopt,
       [&](DownloadRig&, const std::vector<nlohmann::json>& events) {
         EXPECT_EQ(events.front()["status"], "Downloading");
         EXPECT_EQ(events.front()["total_bytes"], SIZE);
         EXPECT_EQ(events.back()["progress"], 100.0);
         EXPECT_EQ(events.back()["downloaded_bytes"], SIZE);
         EXPECT_EQ(events.back()["speed"], 0);
       }},
      {"partial file of 1000 is continued at 20 %", plain, body.substr(0, 1000), "Completed", std::nullopt,
       "bytes=1000-",
       [&](DownloadRig&, const std::vector<nlohmann::json>& events) {
         EXPECT_EQ(events.front()["status"], "Downloading");
         EXPECT_EQ(events.front()["downloaded_bytes"], 1000);
         EXPECT_EQ(events.front()["total_bytes"], SIZE);
         EXPECT_EQ(events.front()["progress"], 20.0);
       }},
      {"range ignored: partial file emptied, total from the body length", no_ranges, std::string(1000, '#'),
       "Completed", std::nullopt, "bytes=1000-",
       [&](DownloadRig&, const std::vector<nlohmann::json>& events) {
         EXPECT_EQ(events.front()["downloaded_bytes"], 0);
         EXPECT_EQ(events.front()["total_bytes"], SIZE);
       }},
      {"206 without a total: progress 0, then 100 with the bytes received", star, body.substr(0, 1000), "Completed",
       std::nullopt, "bytes=1000-",
       [&](DownloadRig&, const std::vector<nlohmann::json>& events) {
         EXPECT_EQ(events.front()["total_bytes"], 0);
         EXPECT_EQ(events.front()["progress"], 0.0);
         EXPECT_EQ(events.back()["progress"], 100.0);
         EXPECT_EQ(events.back()["downloaded_bytes"], SIZE);
       }},
      {"404: Failed with two identical events, partial file kept", missing, body.substr(0, 10), "Failed", UNAVAILABLE,
       "bytes=10-",
       [&](DownloadRig& rig, const std::vector<nlohmann::json>& events) {
         ASSERT_EQ(events.size(), 2u);
         EXPECT_EQ(events[0], events[1]);
         EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip.part")), body.substr(0, 10));
       }},
      {"partial file holding the whole file: 416 fails", plain, body, "Failed", UNAVAILABLE, "bytes=5000-", nullptr},
      {"body cut short", cut, std::nullopt, "Failed",
       "Download stream failed: The service returned an invalid response. Please try again later.", std::nullopt,
       [&](DownloadRig& rig, const std::vector<nlohmann::json>& events) {
         EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip.part")), body.substr(0, 2000));
         // The record tells what is on disk, not the count of the last throttled update.
         EXPECT_EQ(rig.record("d")["downloaded_bytes"], 2000);
         EXPECT_EQ(events.back()["downloaded_bytes"], 2000);
         EXPECT_EQ(events.back()["progress"], 40.0);
       }},
      {"206 for another range than asked: emptied and fetched whole", wrong_range, body.substr(0, 1000), "Completed",
       std::nullopt, "bytes=1000-",
       [&](DownloadRig& rig, const std::vector<nlohmann::json>&) {
         auto seen = rig.server().requests("/f");
         ASSERT_EQ(seen.size(), 2u);
         EXPECT_FALSE(seen[1].header("range"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRig rig;
    rig.server().set("/f", c.reply);
    if (c.part) write_part(rig, "f.zip", *c.part, rig.server().url("/f"));
    rig.start("d", "/f", "f.zip");
    ASSERT_TRUE(rig.wait_status("d", c.final_status));
    ASSERT_TRUE(rig.wait_idle("d"));
    auto record = rig.record("d");
    if (c.error) {
      EXPECT_EQ(record["error"], *c.error);
    } else {
      EXPECT_TRUE(record["error"].is_null()) << record.dump();
      EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), body);
      EXPECT_FALSE(fs::exists(rig.file("f.zip.part")));
      EXPECT_FALSE(fs::exists(rig.file("f.zip.part.source")));
    }
    auto seen = rig.server().requests("/f");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].header("range"), c.range);
    EXPECT_EQ(seen[0].header("user-agent"), "Mozilla/5.0 MyKestrix/1.0");
    auto events = rig.progress("d");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["status"], c.final_status);
    if (c.check) c.check(rig, events);
  }
}

TEST(DownloadEngine, PartialFileOfAnotherUrlStartsFromZero) {
  const std::string body = pattern(SIZE);
  DownloadRig rig;
  rig.server().set("/f", Reply{.body = body});
  write_part(rig, "f.zip", std::string(1000, '#'), rig.server().url("/other"));
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(rig.wait_status("d", "Completed"));
  EXPECT_FALSE(rig.server().requests("/f").at(0).header("range"));
  EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), body);
}

TEST(DownloadEngine, RedirectsKeepHttpsAndTheKeyStaysWithTheCatalogue) {
  const std::string body = pattern(SIZE);
  DownloadRig rig;
  auto& server = rig.server();
  server.set("/cdn/f", Reply{.body = body});
  // The catalogue is https://127.0.0.1:port; localhost on the same port is another origin.
  server.redirect("/api/download", "https://localhost:" + std::to_string(server.port()) + "/cdn/f?sig=abc");
  server.redirect("/to-http", "http://127.0.0.1:" + std::to_string(server.port()) + "/cdn/f");
  server.redirect("/loop", "/loop");

  rig.start("key", "/api/download?file=7", "k.zip");
  ASSERT_TRUE(rig.wait_status("key", "Completed"));
  EXPECT_EQ(mykestrix::test::read_file(rig.file("k.zip")), body);
  auto asked = server.requests("/api/download").at(0);
  EXPECT_EQ(asked.params["api_key"], API_KEY);
  EXPECT_EQ(asked.params["file"], "7");
  auto fetched = server.requests("/cdn/f").at(0);
  EXPECT_EQ(fetched.params.count("api_key"), 0u) << fetched.target;
  EXPECT_EQ(fetched.params["sig"], "abc");
  EXPECT_EQ(rig.record("key")["url"], server.url("/api/download?file=7"));
  for (const auto& e : rig.events()) EXPECT_EQ(e.value.dump().find(API_KEY), std::string::npos);

  const std::string refused = "Download request failed: Network service is unavailable. Please try again later.";
  for (const char* path : {"/to-http", "/loop"}) {
    SCOPED_TRACE(path);
    rig.start(path, path, std::string(path + 1) + ".zip");
    ASSERT_TRUE(rig.wait_status(path, "Failed"));
    EXPECT_EQ(rig.record(path)["error"], refused);
  }
  EXPECT_LE(server.requests("/loop").size(), 11u);
}

TEST(DownloadEngine, DigestChecksAfterCompletion) {
  const std::string body = pattern(SIZE);
  const std::string digest = crypto::sha256_hex(body);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string wrong(64, '0');
  struct Case {
    const char* name;
    std::string expected;
    const char* status;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"upper-case digest matches", upper, "Verified", std::nullopt},
      {"wrong digest", wrong, "VerificationFailed", "SHA256 mismatch. Expected: " + wrong + ", Got: " + digest},
      {"trailing blank never matches", digest + " ", "VerificationFailed",
       "SHA256 mismatch. Expected: " + digest + " , Got: " + digest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRig rig;
    rig.server().set("/f", Reply{.body = body});
    rig.start("d", "/f", "f.zip", {{"expectedSha256", c.expected}});
    ASSERT_TRUE(rig.wait_status("d", c.status));
    auto record = rig.record("d");
    EXPECT_EQ(record["actual_sha256"], digest);
    EXPECT_EQ(record["expected_sha256"], c.expected);
    EXPECT_EQ(c.error ? nlohmann::json(*c.error) : nlohmann::json(nullptr), record["error"]);
    std::vector<std::string> statuses;
    for (auto& e : rig.progress("d")) statuses.push_back(e["status"]);
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[statuses.size() - 3], "Completed");
    EXPECT_EQ(statuses[statuses.size() - 2], "Verifying");
  }
}

TEST(DownloadEngine, AnExistingFileIsReplacedOnlyByAVerifiedOne) {
  const std::string body = pattern(SIZE);
  const std::string earlier = "the earlier good file";
  struct Case {
    const char* name;
    std::optional<std::string> expected;
    const char* status;
    bool replaced;
  };
  const Case cases[] = {
      {"no digest to check", std::nullopt, "Completed", true},
      {"digest matches", crypto::sha256_hex(body), "Verified", true},
      {"digest differs", std::string(64, '0'), "VerificationFailed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRig rig;
    rig.server().set("/f", Reply{.body = body});
    fs::create_directories(rig.drivers_dir());
    std::ofstream(rig.file("f.zip"), std::ios::binary) << earlier;
    nlohmann::json extra = nlohmann::json::object();
    if (c.expected) extra["expectedSha256"] = *c.expected;
    rig.start("d", "/f", "f.zip", extra);
    ASSERT_TRUE(rig.wait_status("d", c.status));
    ASSERT_TRUE(rig.wait_idle("d"));
    EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), c.replaced ? body : earlier);
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(rig.file("f.zip.part")));
    } else {
      // The new bytes wait beside the kept file; without their sidecar the next start
      // fetches the file from its first byte rather than asking past its end.
      EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip.part")), body);
      // Removing the failed download takes its own bytes only.
      ASSERT_TRUE(rig.call("cancel_download", {{"id", "d"}}).ok);
      EXPECT_FALSE(fs::exists(rig.file("f.zip.part")));
      EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), earlier);
      rig.server().set("/f", Reply{.body = body});
      rig.start("again", "/f", "f.zip", {{"expectedSha256", crypto::sha256_hex(body)}});
      ASSERT_TRUE(rig.wait_status("again", "Verified"));
      EXPECT_FALSE(rig.server().requests("/f").back().header("range"));
      EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), body);
    }
    EXPECT_FALSE(fs::exists(rig.file("f.zip.part.source")));
  }
}

TEST(DownloadEngine, ASidecarThatCannotBeReadIsNoneAndThePartialFileIsKept) {
  const std::string body = pattern(SIZE);
  const std::string other = std::string(1000, '#');
  DownloadRig rig;
  rig.server().set("/f", Reply{.body = body});
  fs::create_directories(rig.file("f.zip.part.source"));
  std::ofstream(rig.file("f.zip.part"), std::ios::binary) << other;
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(rig.wait_status("d", "Failed"));
  ASSERT_TRUE(rig.wait_idle("d"));
  const std::string error = rig.record("d")["error"];
  EXPECT_TRUE(error.starts_with("Failed to create temporary download file: ")) << error;
  // Not continued (whose bytes they are is unknown), and not emptied either.
  EXPECT_FALSE(rig.server().requests("/f").at(0).header("range"));
  EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip.part")), other);
  EXPECT_FALSE(fs::exists(rig.file("f.zip")));
}

TEST(DownloadEngine, PauseTakesEffectAtTheNextChunkAndResumeContinues) {
  const std::string body = pattern(40000);
  DownloadRig rig;
  rig.server().set("/f", Reply{.body = body, .drip_bytes = 1000, .drip_every = std::chrono::milliseconds(30)});
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(mykestrix::test::wait_until(
      [&] { return fs::exists(rig.file("f.zip.part")) && fs::file_size(rig.file("f.zip.part")) >= 3000; }));
  ASSERT_TRUE(rig.call("pause_download", {{"id", "d"}}).ok);
  ASSERT_TRUE(rig.wait_status("d", "Paused"));
  ASSERT_TRUE(rig.wait_idle("d"));
  const auto kept = fs::file_size(rig.file("f.zip.part"));
  EXPECT_LT(kept, body.size());

  ASSERT_TRUE(rig.call("resume_download", {{"id", "d"}}).ok);
  ASSERT_TRUE(rig.wait_status("d", "Completed"));
  EXPECT_EQ(mykestrix::test::read_file(rig.file("f.zip")), body);
  auto seen = rig.server().requests("/f");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].header("range"), "bytes=" + std::to_string(kept) + "-");
  // Transfer updates were sent during the drip, at most one per 100 ms.
  int transfer_updates = 0;
  for (auto& e : rig.progress("d"))
    if (e["status"] == "Downloading" && e["speed"] != 0) ++transfer_updates;
  EXPECT_GT(transfer_updates, 0);
}

TEST(DownloadEngine, StallPastTheTotalLimitFailsAndKeepsThePartialFile) {
  DownloadRig rig({std::chrono::seconds(5), std::chrono::seconds(1)});
  rig.server().set("/f", Reply{.body = pattern(SIZE), .stall_after = 1500});
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(rig.wait_status("d", "Failed"));
  EXPECT_EQ(rig.record("d")["error"],
            "Download stream failed: The request timed out. Check your internet connection and try again.");
  EXPECT_EQ(fs::file_size(rig.file("f.zip.part")), 1500u);
}

TEST(DownloadEngine, CancelStopsTheTaskAndRemovesItsFiles) {
  DownloadRig rig;
  fs::create_directories(rig.drivers_dir());
  std::ofstream(rig.file("kept.zip"), std::ios::binary) << "earlier";
  rig.server().set("/f",
                   Reply{.body = pattern(40000), .drip_bytes = 1000, .drip_every = std::chrono::milliseconds(30)});
  rig.start("d", "/f", "f.zip");
  ASSERT_TRUE(mykestrix::test::wait_until([&] { return fs::exists(rig.file("f.zip.part")); }));
  ASSERT_TRUE(rig.call("cancel_download", {{"id", "d"}}).ok);
  ASSERT_TRUE(rig.wait_idle("d"));
  EXPECT_TRUE(rig.record("d").is_null());
  EXPECT_FALSE(fs::exists(rig.file("f.zip.part")));
  EXPECT_FALSE(fs::exists(rig.file("f.zip.part.source")));
  EXPECT_FALSE(fs::exists(rig.file("f.zip")));
  const auto events = rig.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "download-removed");
  EXPECT_EQ(events.back().value, "d");

  // A download cancelled before it finished leaves a same-named file that was there before.
  rig.start("k", "/f", "kept.zip");
  ASSERT_TRUE(mykestrix::test::wait_until([&] { return fs::exists(rig.file("kept.zip.part")); }));
  ASSERT_TRUE(rig.call("cancel_download", {{"id", "k"}}).ok);
  ASSERT_TRUE(rig.wait_idle("k"));
  EXPECT_FALSE(fs::exists(rig.file("kept.zip.part")));
  EXPECT_EQ(mykestrix::test::read_file(rig.file("kept.zip")), "earlier");
}

}  // namespace
}  // namespace mykestrix::downloads::test
