// The support services through mykestrix-invoke, the whole application in a real child
// process, against the local TLS server standing in for the service-point and warranty
// services: what the server saw, what the page is answered, and that no key reaches a log.
// The same on Linux and under wine (where the server is the Linux one, over loopback).
#include <gtest/gtest.h>

#include "tests/support/test_services.h"
#include "tests/support/tls_server/tls_server.h"
#include "tests/support_services/service_invoke.h"

namespace mykestrix {
namespace {

using mykestrix::test::err;
using mykestrix::test::invoke_calls;
using mykestrix::test::ok;
using mykestrix::test::Reply;

constexpr const char* KEY = "Sp7KeyForTheLocalServer0000000AB";

// RSA keys: wine's checks of ECDSA signatures fail now and then.
struct Rig {
  mykestrix::test::TlsServer server{mykestrix::test::TlsServer::Trust::Trusted, mykestrix::test::TlsServer::Keys::Rsa};
  mykestrix::test::TestServices services;
  explicit Rig(const nlohmann::json& extra = nlohmann::json::object()) : services(settings(server, extra)) {}

  static nlohmann::json settings(const mykestrix::test::TlsServer& server, const nlohmann::json& extra) {
    nlohmann::json settings{{"CA_FILE", server.ca_file().string()},
                            {"SERVICE_POINT_BASE_URL", server.origin() + "/sp/"},
                            {"SERVICE_POINT_API_KEY", KEY},
                            {"WARRANTY_BASE_URL", server.origin()}};
    settings.update(extra);
    return settings;
  }
};

Reply json_reply(nlohmann::json body, int status = 200) {
  return Reply{
      .status = status, .headers = {{"Content-Type", "application/json"}}, .body = body.dump(), .ranges = false};
}
Reply text_reply(std::string body, int status = 200) {
  return Reply{.status = status, .headers = {{"Content-Type", "text/html"}}, .body = std::move(body), .ranges = false};
}

TEST(ServicePoints, RequestsAndRecordMapping) {
  Rig rig;
  nlohmann::json record_all_missing = nlohmann::json::object();
  rig.server.set("/sp/location/get_service_points",
                 json_reply({{"status", true},
                             {"data",
                              {{{"locname", "  Kestrix   Care  Jakarta "},
                                {"loccategory", "Service Center"},
                                {"loccity", "Jakarta"},
                                {"locaddress", " Jl.  Sudirman 1 "},
                                {"locphone", " 021 555 "},
                                {"locoperhours", "  Mon-Fri 09:00-17:00  \r\n\n   Sat 09:00-12:00 \n"},
                                {"loclat", " -6.2 "},
                                {"loclng", "106.8"}},
                               {{"locname", "Comma"}, {"loclat", "-6,2"}, {"loclng", "106.8"}},
                               {{"locname", "Too far north"}, {"loclat", "95"}, {"loclng", "106.8"}},
                               {{"locname", "NaN longitude"}, {"loclat", "6"}, {"loclng", "NaN"}},
                               {{"locname", "Exponent"}, {"loclat", "62e-1"}, {"loclng", "+0"}},
                               record_all_missing,
                               {"Pos", "By position", "Bandung", "", "", "", "0", "0"}}}}));
  rig.server.set("/sp/location/get_cities",
                 json_reply({{"status", true}, {"data", {" Bandung", "Jakarta", "bandung", "Bandung", "", "  "}}}));

  auto run = invoke_calls({{"get_service_points", {{"query", {{"lat", -6.2}, {"lng", 106.8}}}}},
                           {"get_service_points", {{"query", {{"city", "  Kota   Bandung "}}}}},
                           {"get_service_points", {{"query", {{"city", "x"}, {"lat", 90}, {"lng", -180}}}}},
                           {"get_service_point_cities", nlohmann::json::object()}});

  auto seen = rig.server.requests("/sp/location/get_service_points");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "city=&lat=-6.2&lng=106.8");
  EXPECT_EQ(seen[1].body, "city=Kota+Bandung&lat=&lng=");
  EXPECT_EQ(seen[2].body, "city=x&lat=90&lng=-180");
  for (const auto& r : rig.server.requests()) {
    EXPECT_EQ(r.header("api-key"), KEY) << r.path;
    EXPECT_EQ(r.header("content-type").value_or(""), r.method == "POST" ? "application/x-www-form-urlencoded" : "");
  }
  EXPECT_EQ(rig.server.requests("/sp/location/get_cities").at(0).method, "GET");

  const nlohmann::json points = ok(run.answers[0]);
  ASSERT_TRUE(points.is_array()) << run.answers[0];
  ASSERT_EQ(points.size(), 7u);
  const auto& care = points[0];
  EXPECT_EQ(care["name"], "Kestrix Care Jakarta");
  EXPECT_EQ(care["address"], "Jl. Sudirman 1");
  EXPECT_EQ(care["phone"], "021 555");
  EXPECT_EQ(care["operatingHours"], "Mon-Fri 09:00-17:00\nSat 09:00-12:00");
  EXPECT_EQ(care["latitude"], -6.2);
  EXPECT_EQ(care["longitude"], 106.8);
  EXPECT_EQ(care["hasValidCoordinates"], true);
  // The page relies on the key order.
  std::vector<std::string> keys;
  const auto written = nlohmann::ordered_json::parse(run.answer_texts.at(0))["ok"][0];
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "category", "city", "address", "phone", "operatingHours",
                                            "latitude", "longitude", "hasValidCoordinates"}));
  struct Coordinates {
    const char* name;
    std::size_t index;
    nlohmann::json latitude, longitude;
  };
  for (const auto& c : std::vector<Coordinates>{{"comma decimal", 1, nullptr, 106.8},
                                                {"latitude 95", 2, nullptr, 106.8},
                                                {"NaN longitude", 3, 6.0, nullptr},
                                                {"exponent and plus sign", 4, 6.2, 0.0},
                                                {"by position at zero", 6, 0.0, 0.0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(points[c.index]["latitude"], c.latitude);
    EXPECT_EQ(points[c.index]["longitude"], c.longitude);
    EXPECT_EQ(points[c.index]["hasValidCoordinates"], !c.latitude.is_null() && !c.longitude.is_null());
  }
  EXPECT_EQ(points[6]["category"], "Pos");
  EXPECT_EQ(points[6]["city"], "Bandung");
  EXPECT_EQ(points[5], (nlohmann::json{{"id", "service-point-08b859b4b467602f"},
                                       {"name", "Unnamed Service Point"},
                                       {"category", "Unknown"},
                                       {"city", "Unknown"},
                                       {"address", ""},
                                       {"phone", "-"},
                                       {"operatingHours", "-"},
                                       {"latitude", nullptr},
                                       {"longitude", nullptr},
                                       {"hasValidCoordinates", false}}));
  EXPECT_EQ(ok(run.answers[1]).size(), 7u);
  EXPECT_EQ(ok(run.answers[2]).size(), 7u);
  EXPECT_EQ(ok(run.answers[3]), (nlohmann::json{"Bandung", "Jakarta", "bandung"}));
  EXPECT_EQ(run.err.find(KEY), std::string::npos) << "the key reached the log";
}

TEST(ServicePoints, RefusedQueriesSendNothing) {
  Rig rig;
  struct Case {
    const char* name;
    nlohmann::json query;
    std::string answer;
  };
  const std::string range = "The provided coordinates are outside the valid latitude/longitude range.";
  const std::string both = "Both latitude and longitude are required for coordinate searches.";
  const std::vector<Case> cases{
      {"latitude 90.5 with a city", {{"city", "Jakarta"}, {"lat", 90.5}, {"lng", 100}}, range},
      {"longitude -180.1", {{"lat", 0}, {"lng", -180.1}}, range},
      {"only longitude with a city", {{"city", "Jakarta"}, {"lng", 100}}, both},
      {"only latitude", {{"lat", 1}, {"lng", nullptr}}, both},
      {"blank city", {{"city", " \t "}}, "A city or valid coordinates are required to load service points."},
      {"latitude as text", {{"lat", "1"}, {"lng", 2}}, ""},
  };
  std::vector<std::pair<std::string, nlohmann::json>> calls;
  for (const auto& c : cases) calls.push_back({"get_service_points", {{"query", c.query}}});
  auto run = invoke_calls(calls);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].answer.empty())
      EXPECT_TRUE(err(run.answers[i]).starts_with("invalid args `query` for command `get_service_points`"))
          << run.answers[i];
    else
      EXPECT_EQ(err(run.answers[i]), cases[i].answer);
  }
  EXPECT_TRUE(rig.server.requests().empty());
}

TEST(ServicePoints, FailureTexts) {
  struct Case {
    const char* name;
    Reply points;
    std::string answer;
  };
  const std::string parse = "Failed to parse Kestrix service point response: ";
  const std::string unreadable = "The service returned an invalid response. Please try again later.";
  const std::vector<Case> cases{
      {"status false with a spaced message", json_reply({{"status", false}, {"message", "  City   unknown  "}}),
       "City unknown"},
      {"status false without a message", json_reply({{"status", false}}),
       "Kestrix service point request was rejected."},
      {"status true without data", json_reply({{"status", true}}), "[]"},
      {"no status", json_reply({{"data", nlohmann::json::array()}}), parse + unreadable},
      {"latitude as a JSON number", json_reply({{"status", true}, {"data", {{{"loclat", -6.2}}}}}), parse + unreadable},
      {"phone null", json_reply({{"status", true}, {"data", {{{"locphone", nullptr}}}}}), parse + unreadable},
      {"a key given twice", text_reply(R"({"status":true,"status":false})"), parse + unreadable},
      {"HTTP 500", json_reply({{"status", true}}, 500),
       "Kestrix service point API is currently unavailable. Please try again later."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.server.set("/sp/location/get_service_points", c.points);
    rig.server.set("/sp/location/get_cities", c.points);
    auto run = invoke_calls({{"get_service_points", {{"query", {{"city", "Jakarta"}}}}}});
    if (c.answer == "[]")
      EXPECT_EQ(ok(run.answers[0]), nlohmann::json::array());
    else
      EXPECT_EQ(err(run.answers[0]), c.answer);
  }
  Rig rig;
  rig.server.set("/sp/location/get_cities", json_reply({{"status", false}}, 500));
  auto cities = invoke_calls({{"get_service_point_cities", nlohmann::json::object()}});
  EXPECT_EQ(err(cities.answers[0]), "Kestrix service point API is currently unavailable. Please try again later.");
  Rig closed(nlohmann::json{
      {"SERVICE_POINT_BASE_URL", "https://127.0.0.1:" + std::to_string(mykestrix::test::closed_port())}});
  auto refused = invoke_calls({{"get_service_point_cities", nlohmann::json::object()}});
  EXPECT_EQ(err(refused.answers[0]),
            "Kestrix service point request failed: Unable to reach the service. Check your internet connection and try "
            "again.");
}

// A server that stops answering holds nothing for good: each lookup ends within its 20 s.
TEST(SupportServices, StalledServicePointServerEndsInTime) {
  Rig rig;
  rig.server.set("/sp/location/get_service_points",
                 Reply{.body = std::string(4000, ' '), .ranges = false, .stall_after = 10});
  auto run = invoke_calls({{"get_service_points", {{"query", {{"city", "Jakarta"}}}}}}, 30000);
  EXPECT_EQ(err(run.answers[0]),
            "Failed to parse Kestrix service point response: The request timed out. Check your internet connection "
            "and try again.");
}

TEST(SupportServices, StalledWarrantyServerEndsInTime) {
  Rig rig;
  rig.server.set("/master/req_cek", Reply{.body = std::string(4000, ' '), .ranges = false, .stall_after = 10});
  auto run = invoke_calls({{"lookup_warranty", {{"serial", "SN1"}}}}, 30000);
  EXPECT_EQ(err(run.answers[0]), "Warranty service is currently unavailable. Please try again later.");
}

TEST(Warranty, LookupAnswersAndFailures) {
  const std::string unavailable = "Warranty service is currently unavailable. Please try again later.";
  const std::string invalid = "Warranty service returned an invalid response. Please try again later.";
  struct Case {
    const char* name;
    std::string serial;
    Reply reply;
    std::string answer;  // the text answered, or the error
    bool sent = true;
  };
  const std::string s64(64, 'A');
  const std::vector<Case> cases{
      {"multi-line 200 becomes one sorted line", "ab_-Z09",
       text_reply("{\n  \"status\": true,\n  \"data\": {\"z\": 1, \"a\": [1.5, null]}\n}\n"),
       R"({"data":{"a":[1.5,null],"z":1},"status":true})"},
      {"64 characters are sent", s64, text_reply("{}"), "{}"},
      {"500 with JSON", "SN1", text_reply(R"({"error":"down"})", 500), unavailable},
      {"502 with HTML", "SN1", text_reply("<html>Bad gateway</html>", 502), invalid},
      {"empty 200", "SN1", text_reply(""), invalid},
      {"65 characters", s64 + "A", text_reply("{}"), "Invalid serial", false},
      {"empty serial", "", text_reply("{}"), "Invalid serial", false},
      {"leading blank", " SN1", text_reply("{}"), "Invalid serial", false},
      {"slash", "SN/1", text_reply("{}"), "Invalid serial", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.server.set("/master/req_cek", c.reply);
    auto run = invoke_calls({{"lookup_warranty", {{"serial", c.serial}}}});
    const auto& a = run.answers[0];
    if (a.contains("ok"))
      EXPECT_EQ(a["ok"], c.answer);
    else
      EXPECT_EQ(err(a), c.answer);
    auto seen = rig.server.requests("/master/req_cek");
    ASSERT_EQ(seen.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(seen[0].method, "POST");
      EXPECT_EQ(seen[0].body, "serial=" + c.serial);
      EXPECT_EQ(seen[0].header("content-type"), "application/x-www-form-urlencoded");
    }
  }
}

TEST(ChatCredentials, TrimmedOrNotConfigured) {
  struct Case {
    const char* name;
    nlohmann::json settings;
    nlohmann::json answer;  // the credentials, or the error text
  };
  const std::string not_configured =
      "ZeVov chat credentials are not configured. Set ZEVOV_WIDGET_ID and ZEVOV_WIDGET_TOKEN in the .env file of "
      "the application's source folder and build the application again.";
  const std::vector<Case> cases{
      {"padded values",
       {{"ZEVOV_WIDGET_ID", "  wid-1 "}, {"ZEVOV_WIDGET_TOKEN", "\ttok-2\n"}},
       {{"widgetId", "wid-1"}, {"widgetToken", "tok-2"}}},
      {"blank token", {{"ZEVOV_WIDGET_ID", "wid-1"}, {"ZEVOV_WIDGET_TOKEN", "   "}}, not_configured},
      {"blank identifier", {{"ZEVOV_WIDGET_ID", ""}, {"ZEVOV_WIDGET_TOKEN", "tok-2"}}, not_configured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.settings);
    auto run = invoke_calls({{"get_zevov_chat_credentials", nlohmann::json::object()}});
    if (c.answer.is_string())
      EXPECT_EQ(err(run.answers[0]), c.answer);
    else
      EXPECT_EQ(ok(run.answers[0]), c.answer);
    EXPECT_EQ(run.err.find("tok-2"), std::string::npos) << "the token reached the log";
  }
}

}  // namespace
}  // namespace mykestrix
