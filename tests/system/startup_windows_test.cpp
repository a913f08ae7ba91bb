// The startup entries on Windows, through the real registry and checked against wine's own
// reg tool run as a child: what reg add writes is listed, and what the module adds, switches
// off and removes is what reg query shows, in-process and through mykestrix-invoke.exe.
#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/registry.h"
#include "system/startup/startup.h"
#include "tests/platform_windows/child.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::system {
namespace {

const std::string RUN = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string APPROVED =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

test::ChildResult reg(const std::string& arguments) { return test::run_child(L"reg.exe " + wide(arguments)); }

// reg query's line for one value ("    NAME    TYPE    DATA"), or empty.
std::string shown_line(const std::string& key, const std::string& name) {
  const auto shown = reg("query \"" + key + "\" /v \"" + name + "\"");
  std::istringstream in(shown.output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("    " + name + "    ", 0) == 0) return line;
  }
  return {};
}

const StartupEntry* find(const std::vector<StartupEntry>& entries, const std::string& name) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const StartupEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

class StartupWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows keeps Explorer's approval key; a fresh wine prefix may not have it yet.
    ASSERT_EQ(reg("add \"" + APPROVED + "\" /f").exit_code, 0u);
  }
  void TearDown() override {
    for (const auto& name : {written_, added_}) {
      (void)reg("delete \"" + RUN + "\" /v \"" + name + "\" /f");
      (void)reg("delete \"" + APPROVED + "\" /v \"" + name + "\" /f");
    }
  }

  platform::Registry registry_ = platform::Registry::machine();
  std::string written_ = test::unique_name("MkStartupWritten");
  std::string added_ = test::unique_name("MkStartupAdded");
};

TEST_F(StartupWindows, ARunValueWrittenWithRegAddIsListedAsTheUsersEnabledEntry) {
  const auto added = reg("add \"" + RUN + "\" /v \"" + written_ + "\" /t REG_SZ /d \"C:\\Tools\\tool.exe --tray\" /f");
  ASSERT_EQ(added.exit_code, 0u) << added.output;
  const StartupEntries entries = startup_entries(registry_);
  const StartupEntry* entry = find(entries.user, written_);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->command, "C:\\Tools\\tool.exe --tray");
  EXPECT_EQ(entry->location, "HKCU\\...\\Run");
  EXPECT_TRUE(entry->enabled);
  EXPECT_EQ(find(entries.machine, written_), nullptr);
}

TEST_F(StartupWindows, AddSwitchOffAndRemoveChangeWhatRegQueryShows) {
  ASSERT_TRUE(add_startup_entry(registry_, added_, "\"C:\\Program Files\\App\\app.exe\" -m"));
  EXPECT_EQ(shown_line(RUN, added_), "    " + added_ + "    REG_SZ    \"C:\\Program Files\\App\\app.exe\" -m");

  ASSERT_TRUE(set_startup_enabled(registry_, added_, false));
  EXPECT_EQ(shown_line(APPROVED, added_), "    " + added_ + "    REG_BINARY    030000000000000000000000");
  const StartupEntry* off = find(startup_entries(registry_).user, added_);
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->enabled);

  ASSERT_TRUE(set_startup_enabled(registry_, added_, true));
  EXPECT_EQ(shown_line(APPROVED, added_), "    " + added_ + "    REG_BINARY    020000000000000000000000");
  const StartupEntry* on = find(startup_entries(registry_).user, added_);
  ASSERT_NE(on, nullptr);
  EXPECT_TRUE(on->enabled);

  ASSERT_TRUE(remove_startup_entry(registry_, added_));
  EXPECT_EQ(shown_line(RUN, added_), "");
  EXPECT_EQ(shown_line(APPROVED, added_), "") << "the approval value goes with the entry";
  EXPECT_EQ(find(startup_entries(registry_).user, added_), nullptr);
}

TEST_F(StartupWindows, RemovingAnEntryThatIsNotThereIsAnError) {
  const auto removed = remove_startup_entry(registry_, added_);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().to_string().rfind("Failed to remove startup entry", 0), 0u) << removed.error().to_string();
}

TEST_F(StartupWindows, TheCommandsAsAPageCallsThemChangeWhatRegQueryShows) {
  using nlohmann::json;
  const auto added = reg("add \"" + RUN + "\" /v \"" + written_ + "\" /t REG_SZ /d \"C:\\Tools\\tool.exe --tray\" /f");
  ASSERT_EQ(added.exit_code, 0u) << added.output;
  const std::string command = "\"C:\\Program Files\\App\\app.exe\" -m";
  auto first = test::invoke({{"get_startup_entries", "{}"},
                             {"add_startup_entry", json({{"name", added_}, {"command", command}}).dump()},
                             {"toggle_startup_entry", json({{"name", added_}, {"enable", false}}).dump()}});
  ASSERT_EQ(first.answers.size(), 3u) << first.err;
  const json& user = first.answers[0]["ok"]["user"];
  ASSERT_TRUE(user.is_array()) << first.answers[0].dump();
  const auto listed = std::find_if(user.begin(), user.end(), [&](const json& e) { return e["name"] == written_; });
  ASSERT_NE(listed, user.end()) << user.dump();
  EXPECT_EQ(*listed, json({{"name", written_},
                           {"command", "C:\\Tools\\tool.exe --tray"},
                           {"location", "HKCU\\...\\Run"},
                           {"enabled", true}}));
  EXPECT_TRUE(first.answers[1].contains("ok")) << first.answers[1].dump();
  EXPECT_TRUE(first.answers[2].contains("ok")) << first.answers[2].dump();
  EXPECT_EQ(shown_line(RUN, added_), "    " + added_ + "    REG_SZ    " + command);
  EXPECT_EQ(shown_line(APPROVED, added_), "    " + added_ + "    REG_BINARY    030000000000000000000000");

  const std::string name = json({{"name", added_}}).dump();
  auto second = test::invoke({{"remove_startup_entry", name}, {"remove_startup_entry", name}});
  ASSERT_EQ(second.answers.size(), 2u) << second.err;
  EXPECT_TRUE(second.answers[0].contains("ok")) << second.answers[0].dump();
  ASSERT_TRUE(second.answers[1]["err"].is_string()) << second.answers[1].dump();
  EXPECT_EQ(second.answers[1]["err"].get<std::string>().rfind("Failed to remove startup entry", 0), 0u)
      << second.answers[1].dump();
  EXPECT_EQ(shown_line(RUN, added_), "");
  EXPECT_EQ(shown_line(APPROVED, added_), "");
}

}  // namespace
}  // namespace mykestrix::system
