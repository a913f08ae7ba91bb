// The location lookup through mykestrix-invoke on the machine profile, whose geolocation.json
// scripts what Windows' geolocation answers (Linux only: the profile is this system's).
#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "tests/support_services/service_invoke.h"

namespace mykestrix {
namespace {

using mykestrix::test::err;
using mykestrix::test::ok;

TEST(WindowsLocation, AnswersFromTheGeolocationApi) {
  const std::string denied_text =
      "Location access was denied. Enable Windows Location Services or use the city search below.";
  const nlohmann::json access_denied_error{{"hresult", 0x80070005u}, {"message", "Access is denied."}};
  struct Case {
    const char* name;
    nlohmann::json profile;
    nlohmann::json answer;  // the location, or the error text
    bool activates = true;
  };
  const nlohmann::json jakarta{{"latitude", -6.2}, {"longitude", 106.8}, {"accuracy", 35.5}};
  const std::vector<Case> cases{
      {"complete at once",
       {{"position", jakarta}},
       {{"latitude", -6.2}, {"longitude", 106.8}, {"accuracyMeters", 35.5}}},
      {"both operations complete later",
       {{"access", {{"status", 1}, {"completes", "later"}}},
        {"position", {{"latitude", 90}, {"longitude", -180}, {"accuracy", 5}, {"completes", "later"}}}},
       {{"latitude", 90.0}, {"longitude", -180.0}, {"accuracyMeters", 5.0}}},
      {"denied", {{"access", {{"status", 2}}}, {"position", jakarta}}, denied_text, false},
      {"unspecified",
       {{"access", {{"status", 0}, {"completes", "later"}}}},
       "Windows could not determine your location. Try again or use the city search below.",
       false},
      {"NaN longitude",
       {{"position", {{"latitude", 1}, {"longitude", "NaN"}}}},
       "Windows returned invalid coordinates. Try again or choose a city manually."},
      {"NaN accuracy becomes 0",
       {{"position", {{"latitude", 0}, {"longitude", 0}, {"accuracy", "NaN"}}}},
       {{"latitude", 0.0}, {"longitude", 0.0}, {"accuracyMeters", 0.0}}},
      {"access request refused",
       {{"failures", {{"access_request", access_denied_error}}}},
       "Failed to request Windows location access: Access is denied. (0x80070005)",
       false},
      {"access results fail after waiting",
       {{"access", {{"completes", "later"}}}, {"failures", {{"access_results", access_denied_error}}}},
       "Windows location access request failed: Access is denied. (0x80070005)",
       false},
      {"handler cannot be registered",
       {{"position", {{"completes", "later"}}}, {"failures", {{"position_handler", {{"hresult", 0x80004005u}}}}}},
       "Windows location lookup failed: 0x80004005"},
      {"geolocator cannot be made",
       {{"failures", {{"activate", access_denied_error}}}},
       "Failed to create Windows geolocator: Access is denied. (0x80070005)",
       false},
      {"position request refused",
       {{"failures", {{"position_request", access_denied_error}}}},
       "Failed to request Windows location coordinates: Access is denied. (0x80070005)"},
      {"coordinate unreadable",
       {{"failures", {{"coordinate", access_denied_error}}}},
       "Failed to read Windows coordinate data: Access is denied. (0x80070005)"},
      {"point unreadable",
       {{"failures", {{"point", access_denied_error}}}},
       "Failed to read Windows geopoint: Access is denied. (0x80070005)"},
      {"payload unreadable",
       {{"failures", {{"position_payload", access_denied_error}}}},
       "Failed to read Windows position payload: Access is denied. (0x80070005)"},
      {"accuracy unreadable",
       {{"failures", {{"accuracy", access_denied_error}}}},
       "Failed to read Windows location accuracy: Access is denied. (0x80070005)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mykestrix::test::TestMachine machine;
    machine.write_file("geolocation.json", c.profile.dump());
    auto run = mykestrix::test::invoke_calls({{"detect_windows_location", nlohmann::json::object()}});
    if (c.answer.is_string())
      EXPECT_EQ(err(run.answers[0]), c.answer);
    else
      EXPECT_EQ(ok(run.answers[0]), c.answer);
    EXPECT_EQ(std::filesystem::exists(machine.root() / "geolocation.log"), c.activates);
  }
}

// Two calls, the first waiting for Windows, run their lookups one after the other and both answer.
TEST(WindowsLocation, TwoCallsInTurn) {
  mykestrix::test::TestMachine machine;
  machine.write_file(
      "geolocation.json",
      nlohmann::json{{"position", {{"latitude", 1.5}, {"longitude", 2.5}, {"completes", "later"}, {"delay_ms", 300}}}}
          .dump());
  auto run = mykestrix::test::invoke_calls(
      {{"detect_windows_location", nlohmann::json::object()}, {"detect_windows_location", nlohmann::json::object()}});
  for (const auto& a : run.answers) EXPECT_EQ(ok(a)["latitude"], 1.5) << a;
}

}  // namespace
}  // namespace mykestrix
