// The driver catalogue's commands and the download probe against the local TLS server, which
// the test's service settings name as the catalogue.
#include <gtest/gtest.h>

#include "driver_api/content_headers.h"
#include "driver_api/driver_api_config.h"
#include "driver_api/driver_download_probe.h"
#include "tests/downloads/download_rig.h"

namespace mykestrix::driver_api {
namespace {

using downloads::test::DownloadRig;
using mykestrix::test::Reply;

Reply json_reply(std::string body, int status = 200) {
  return Reply{
      .status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body), .ranges = false};
}

TEST(DriverCatalogue, RequestsAsTheServerSawThem) {
  DownloadRig rig;
  rig.server().set("/api/search-driver-sku", json_reply(R"({"success":true,"driver":[]})"));
  rig.server().set("/api/search-driver-hwid", json_reply("[]"));
  rig.server().set("/api/product-image", json_reply(R"({"z":1,"a":{"y":2,"b":3},"a2":[{"k":1,"c":2}]})"));

  auto sku = rig.call("search_driver_by_sku", {{"sku", "  ABC 1&2~.  "}});
  ASSERT_TRUE(sku.ok) << sku.value;
  auto hwid = rig.call("search_driver_by_hwid", {{"hwid", "PCI\\VEN_8086"}});
  EXPECT_EQ(hwid.value, nlohmann::json::array());
  auto info = rig.call("get_driver_product_info", {{"sku", "X1"}});
  // Members come back in ascending key order at every depth.
  EXPECT_EQ(info.value.dump(), R"({"a":{"b":3,"y":2},"a2":[{"c":2,"k":1}],"z":1})");

  auto seen = rig.server().requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/search-driver-sku?sku=ABC%201%262~.");
  EXPECT_EQ(seen[1].target, "/api/search-driver-hwid?hwid=PCI%5CVEN_8086");
  EXPECT_EQ(seen[2].target, "/api/product-image?sku=X1");
  for (const auto& r : seen) {
    EXPECT_EQ(r.header("x-api-key"), downloads::test::API_KEY);
    EXPECT_EQ(r.header("accept"), "application/json");
    EXPECT_EQ(r.header("connection"), "close");
  }
}

TEST(DriverCatalogue, FailureTexts) {
  DownloadRig rig;
  rig.server().set("/api/search-driver-sku", json_reply("{}"));
  struct Case {
    const char* name;
    Reply reply;
    std::string command;
    nlohmann::json args;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"empty SKU",
       json_reply("{}"),
       "search_driver_by_sku",
       {{"sku", "  "}},
       "Invalid input for sku: SKU must not be empty"},
      {"empty product SKU",
       json_reply("{}"),
       "get_driver_product_info",
       {{"sku", ""}},
       "Invalid input for sku: SKU must not be empty"},
      {"empty hardware ID",
       json_reply("{}"),
       "search_driver_by_hwid",
       {{"hwid", " "}},
       "Invalid input for hwid: Hardware ID must not be empty"},
      {"hardware ID of 7 characters",
       json_reply("{}"),
       "search_driver_by_hwid",
       {{"hwid", "PCI\\VEN"}},
       "Invalid input for hwid: Hardware ID must be at least 8 characters"},
      {"404",
       json_reply("nope", 404),
       "search_driver_by_sku",
       {{"sku", "A"}},
       "Driver API request failed (HTTP 404 Not Found)"},
      {"403", json_reply("", 403), "search_driver_by_sku", {{"sku", "A"}}, "Invalid API key (HTTP 403 Forbidden)"},
      {"401", json_reply("", 401), "search_driver_by_sku", {{"sku", "A"}}, "Invalid API key (HTTP 401 Unauthorized)"},
      {"429",
       json_reply("", 429),
       "search_driver_by_sku",
       {{"sku", "A"}},
       "Rate limit exceeded (HTTP 429 Too Many Requests)"},
      {"HTML body",
       Reply{.headers = {{"Content-Type", "text/html"}}, .body = "<html></html>", .ranges = false},
       "search_driver_by_sku",
       {{"sku", "A"}},
       "Driver API returned an invalid response. Please try again later."},
      {"500 whose body is cut short",
       Reply{.status = 500, .body = std::string(3000, 'x'), .ranges = false, .cut_after = 100},
       "search_driver_by_sku",
       {{"sku", "A"}},
       "Failed to read response body: The service returned an invalid response. Please try again later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.server().set("/api/search-driver-sku", c.reply);
    auto answer = rig.call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.answer);
  }
}

TEST(DriverCatalogue, ConfigAnswersTheAddressWithoutTheKey) {
  DownloadRig rig;
  auto config = rig.call("get_driver_api_config");
  EXPECT_EQ(config.value, (nlohmann::json{{"baseUrl", rig.server().origin()}}));

  rig.replace_services({{"DRIVER_API_BASE_URL", " //"}});
  auto empty = rig.call("get_driver_api_config");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.value, std::string(NOT_CONFIGURED_TEXT));
  EXPECT_EQ(rig.call("search_driver_by_sku", {{"sku", "A"}}).value, std::string(NOT_CONFIGURED_TEXT));
}

TEST(DownloadProbe, HeadRefusedThenRangedGet) {
  DownloadRig rig;
  auto& server = rig.server();
  server.set("/refused", Reply{.headers = {{"Content-Type", "application/zip"},
                                           {"Content-Disposition", "attachment; filename=\"Driver Pack.ZIP\""}},
                               .body = std::string(73400320, 'z'),
                               .head_status = 405});
  server.set("/star", Reply{.body = "xy", .star_total = true, .head_status = 501});
  server.set("/head", Reply{.headers = {{"Content-Disposition", "attachment; filename=Driver Pack.ZIP"}},
                            .body = std::string(5242880, 'h')});
  server.set("/forbidden", Reply{.status = 403, .ranges = false, .head_status = 403});
  server.set("/missing.zip", Reply{.status = 404, .ranges = false});

  auto probe = rig.call("probe_driver_download", {{"url", " " + server.url("/refused") + " "}});
  ASSERT_TRUE(probe.ok) << probe.value;
  EXPECT_EQ(probe.value["fileName"], "Driver Pack.ZIP");
  EXPECT_EQ(probe.value["fileSizeBytes"], 73400320);
  EXPECT_EQ(probe.value["contentType"], "application/zip");
  EXPECT_EQ(probe.value["isZip"], true);
  auto seen = server.requests("/refused");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "HEAD");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header("range"), "bytes=0-0");
  EXPECT_FALSE(seen[1].header("x-api-key"));

  auto star = rig.call("probe_driver_download", {{"url", server.url("/star")}});
  EXPECT_TRUE(star.value["fileSizeBytes"].is_null());
  EXPECT_TRUE(star.value["fileName"].is_null());
  EXPECT_EQ(star.value["isZip"], false);

  auto head = rig.call("probe_driver_download", {{"url", server.url("/head")}});
  EXPECT_EQ(head.value["fileSizeBytes"], 5242880);
  EXPECT_EQ(head.value["isZip"], true);
  EXPECT_EQ(server.requests("/head").size(), 1u);

  EXPECT_EQ(rig.call("probe_driver_download", {{"url", server.url("/forbidden")}}).value,
            "Invalid API key (HTTP 403 Forbidden)");
  EXPECT_EQ(rig.call("probe_driver_download", {{"url", server.url("/missing.zip")}}).value,
            "Driver API request failed (HTTP 404 Not Found)");
  for (const char* url : {"http://127.0.0.1/x.zip", "HTTPS://127.0.0.1/x.zip"})
    EXPECT_EQ(rig.call("probe_driver_download", {{"url", url}}).value,
              "Invalid input for url: Only https download URLs are supported");
  EXPECT_EQ(rig.call("probe_driver_download", {{"url", "  "}}).value,
            "Invalid input for url: Download URL must not be empty");
  EXPECT_EQ(
      rig.call("probe_driver_download", {{"url", "https://127.0.0.1:" + std::to_string(test::closed_port())}}).value,
      "Driver download probe failed: Unable to reach the service. Check your internet connection and try again.");
}

TEST(DownloadProbe, ContentDispositionNames) {
  struct Case {
    const char* name;
    const char* header;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"plain", "attachment; filename=Driver Pack.ZIP", "Driver Pack.ZIP"},
      {"plain quoted", "attachment; filename=\"Driver Pack.ZIP\"", "Driver Pack.ZIP"},
      {"extended UTF-8", "attachment; filename*=UTF-8''%E9%A9%B1%E5%8A%A8.zip", "\xE9\xA9\xB1\xE5\x8A\xA8.zip"},
      {"extended wins over plain", "attachment; filename=a.zip; filename*=UTF-8''b.zip", "b.zip"},
      {"extended cut at a semicolon", "attachment; filename*=UTF-8''b.zip; x=y", "b.zip"},
      {"lone percent kept", "attachment; filename*=UTF-8''100%.zip", "100%.zip"},
      {"extended without quotes pair falls back", "attachment; filename*=b.zip; filename=c.zip", "c.zip"},
      {"empty extended falls back", "attachment; filename*=UTF-8''; filename=c.zip", "c.zip"},
      {"no name", "attachment", std::nullopt},
      {"empty plain name", "attachment; filename=\"\"", std::nullopt},
      // Bytes that are not ASCII in the plain form read as ISO-8859-1, never passed on raw.
      {"plain Latin-1 bytes", "attachment; filename=Tr\xE9iber-\xFF.zip", "Tr\xC3\xA9iber-\xC3\xBF.zip"},
      {"plain bytes that spell UTF-8", "attachment; filename=\xC3\xA9.zip", "\xC3\x83\xC2\xA9.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_content_disposition_filename(c.header), c.file);
  }
  EXPECT_EQ(parse_content_range_total("bytes 0-0/73400320"), 73400320u);
  EXPECT_EQ(parse_content_range_total("bytes 0-0/*"), std::nullopt);
  EXPECT_EQ(parse_content_range_total("+12"), 12u);
}

}  // namespace
}  // namespace mykestrix::driver_api
