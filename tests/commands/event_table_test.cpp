// The event table against the system's full list of events sent to the pages.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "events/event_table.h"

namespace mykestrix::events {
namespace {

struct Expected {
  std::string payload;
  std::string emitter;
};

// Every event of the system, what it carries and who sends it.
const std::map<std::string, Expected>& all_events() {
  static const std::map<std::string, Expected> list{
      {"wmi-event", {"WmiEvent", "wmi/events"}},
      {"osd-toggled", {"bool (the new osdEnabled)", "tray"}},
      {"osd-data", {"OsdPayload", "osd"}},
      {"download-progress", {"DownloadRecord", "downloads"}},
      {"download-removed", {"string (the download's id)", "downloads"}},
      {"downloads-cleared", {"null", "downloads"}},
      {"game-closed", {"{pid, sessionId}", "gaming/launcher"}},
      {"gamepad-connected", {"string (the pad's name)", "gaming/gamepad"}},
      {"gamepad-disconnected", {"null", "gaming/gamepad"}},
      {"gamepad-button", {"GamepadEvent", "gaming/gamepad"}},
      {"gamepad-axis", {"GamepadEvent", "gaming/gamepad"}},
  };
  return list;
}

TEST(EventTable, HoldsEachEventOfTheSystemOnceWithItsPayloadAndEmitter) {
  ASSERT_EQ(all_events().size(), 11u);
  std::set<std::string> seen;
  for (const auto& info : ALL_EVENTS) {
    const std::string name(info.name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second) << "listed twice";
    auto it = all_events().find(name);
    ASSERT_NE(it, all_events().end()) << "not an event of the system";
    EXPECT_EQ(info.payload, it->second.payload);
    EXPECT_EQ(info.emitter, it->second.emitter);
  }
  for (const auto& [name, expected] : all_events()) EXPECT_TRUE(seen.contains(name)) << name << " is missing";
}

}  // namespace
}  // namespace mykestrix::events
