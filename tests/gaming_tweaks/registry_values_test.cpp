// The shared registry routines and the powercfg reading, on a test profile's own hive.
#include <gtest/gtest.h>

#include "gaming/tweaks/game_tweaks.h"
#include "platform/registry.h"
#include "system/registry/registry_values.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

using platform::RegRoot;
using platform::RegValue;
using system::ParsedRegistryPath;

TEST(RegistryPath, PrefixesAndDoubledBackslashes) {
  struct Case {
    const char* name;
    std::string path;
    ParsedRegistryPath want;
  };
  const std::vector<Case> cases = {
      {"machine colon form", "HKLM:\\SOFTWARE\\X", {RegRoot::LocalMachine, "SOFTWARE\\X"}},
      {"machine plain form", "HKLM\\SOFTWARE\\X", {RegRoot::LocalMachine, "SOFTWARE\\X"}},
      {"user colon form", "HKCU:\\Control Panel\\Mouse", {RegRoot::CurrentUser, "Control Panel\\Mouse"}},
      {"user plain form", "HKCU\\Control Panel", {RegRoot::CurrentUser, "Control Panel"}},
      {"doubled backslashes count once", "HKLM:\\\\SOFTWARE\\\\X", {RegRoot::LocalMachine, "SOFTWARE\\X"}},
      {"three backslashes become two", "HKCU:\\A\\\\\\B", {RegRoot::CurrentUser, "A\\\\B"}},
      {"prefix only names the root", "HKCU:\\", {RegRoot::CurrentUser, ""}},
      {"repeated prefixes are all removed", "HKLM:\\HKLM:\\HKLM\\Sub", {RegRoot::LocalMachine, "Sub"}},
  };
  for (const Case& c : cases) {
    auto parsed = system::parse_registry_path(c.path);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().to_string();
    EXPECT_EQ(*parsed, c.want) << c.name;
  }
}

TEST(RegistryPath, OtherHivesAndCasesAreInvalidInput) {
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"classes root", "HKCR:\\x", "Invalid input for registry_path: Invalid registry path: HKCR:\\x"},
      {"users", "HKU\\x", "Invalid input for registry_path: Invalid registry path: HKU\\x"},
      {"lower case", "hklm:\\x", "Invalid input for registry_path: Invalid registry path: hklm:\\x"},
      {"no backslash after the hive", "HKLM:", "Invalid input for registry_path: Invalid registry path: HKLM:"},
      {"reported after collapsing", "HKEY\\\\x", "Invalid input for registry_path: Invalid registry path: HKEY\\x"},
      {"empty", "", "Invalid input for registry_path: Invalid registry path: "},
  };
  for (const Case& c : cases) {
    auto parsed = system::parse_registry_path(c.path);
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().to_string(), c.want) << c.name;
  }
}

TEST(RegistryValues, DwordsReadBackOnlyWhenFourBytesOfADwordType) {
  TestMachine machine;
  machine.set_setting("elevated", true);
  const auto registry = platform::Registry::machine();
  const platform::RegKeyPath key{RegRoot::LocalMachine, "SOFTWARE\\Probe"};
  struct Case {
    const char* name;
    RegValue stored;
    std::optional<std::uint32_t> want;
  };
  const std::vector<Case> cases = {
      {"dword", RegValue::dword(38), 38},
      {"all bits set", RegValue::dword(0xFFFFFFFFu), 0xFFFFFFFFu},
      {"big-endian dword", RegValue::dword_big_endian(0x26), 0x26},
      {"qword of the same number", RegValue::qword(0x26), std::nullopt},
      {"string zero", RegValue::sz("0"), std::nullopt},
      {"dword with three bytes", RegValue{platform::RegType::Dword, {1, 2, 3}}, std::nullopt},
      {"dword with five bytes", RegValue{platform::RegType::Dword, {1, 0, 0, 0, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(registry.set(key, "Probe", c.stored)) << c.name;
    auto read = system::read_registry_dword("HKLM:\\SOFTWARE\\Probe", "Probe");
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(*read, c.want) << c.name;
  }
  EXPECT_EQ(system::read_registry_dword("HKLM:\\SOFTWARE\\Probe", "Absent").value(), std::nullopt);
  EXPECT_EQ(system::read_registry_dword("HKLM:\\SOFTWARE\\NoSuchKey", "Probe").value(), std::nullopt);
  EXPECT_FALSE(system::read_registry_dword("HKCR:\\x", "Probe"));
}

TEST(RegistryValues, WritesCreateKeysAndDeletesForgiveAbsence) {
  TestMachine machine;
  const auto registry = platform::Registry::machine();
  ASSERT_TRUE(system::set_registry_string("HKCU:\\Control Panel\\Mouse", "MouseSpeed", "1"));
  ASSERT_TRUE(system::set_registry_dword("HKCU:\\New\\Deep\\Key", "Count", 0xFFFFFFFFu));
  EXPECT_EQ(registry.query({RegRoot::CurrentUser, "Control Panel\\Mouse"}, "MouseSpeed").value(), RegValue::sz("1"));
  EXPECT_EQ(registry.query({RegRoot::CurrentUser, "New\\Deep\\Key"}, "Count").value(), RegValue::dword(0xFFFFFFFFu));

  EXPECT_TRUE(system::delete_registry_value("HKCU:\\New\\Deep\\Key", "Count"));
  EXPECT_FALSE(registry.query({RegRoot::CurrentUser, "New\\Deep\\Key"}, "Count"));
  EXPECT_TRUE(system::delete_registry_value("HKCU:\\New\\Deep\\Key", "Count")) << "a missing value is no failure";
  EXPECT_TRUE(system::delete_registry_value("HKCU:\\Nowhere", "Count")) << "a missing key is no failure";
  EXPECT_FALSE(system::delete_registry_value("HKU\\x", "Count"));

  // Without elevation the machine hive refuses, as Windows does, and says which key.
  auto denied = system::set_registry_dword("HKLM:\\SOFTWARE\\Vendor", "X", 1);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().to_string(),
            "Failed to create/open registry key 'SOFTWARE\\Vendor': Access is denied. (os error 5)");
}

TEST(GameBoostState, ListsTheCheckedTweaksWhoseValuesReadAsApplied) {
  TestMachine machine;
  machine.set_setting("elevated", true);
  const auto registry = platform::Registry::machine();
  const platform::RegKeyPath priority{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\PriorityControl"};
  const platform::RegKeyPath games{
      RegRoot::LocalMachine,
      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"};
  auto state = [] { return gaming::check_game_boost_state().dump(); };
  EXPECT_EQ(state(), R"({"applied_tweaks":[],"current_profile":null,"last_applied":null})");

  ASSERT_TRUE(registry.set(priority, "Win32PrioritySeparation", RegValue::qword(0x26)));
  ASSERT_TRUE(registry.set(games, "Priority", RegValue::dword(6)));
  ASSERT_TRUE(registry.set(games, "GPU Priority", RegValue::sz("8")));
  EXPECT_EQ(state(), R"({"applied_tweaks":["cpu-priority-gaming"],"current_profile":null,"last_applied":null})")
      << "a QWORD and a string do not count";

  ASSERT_TRUE(registry.set(priority, "Win32PrioritySeparation", RegValue::dword_big_endian(0x26)));
  ASSERT_TRUE(registry.set(games, "GPU Priority", RegValue::dword(8)));
  EXPECT_EQ(state(), R"({"applied_tweaks":["gpu-priority-high","cpu-priority-gaming","win32-priority-separation"],)"
                     R"("current_profile":null,"last_applied":null})");
}

TEST(PowerPlan, GuidOfGetActiveSchemeOutput) {
  struct Case {
    const char* name;
    std::string output;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"English line with the name", "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n",
       "381b4222-f694-41f0-9685-ff5bb260df2e"},
      {"no name, ends with a line feed", "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\r\n",
       "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
      {"first GUID wins", "GUID: a b\nGUID: c d\n", "a"},
      {"localized output", "Energieschema-GUID 381b4222-f694-41f0-9685-ff5bb260df2e\r\n", std::nullopt},
      {"nothing after the GUID", "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    auto guid = gaming::parse_power_plan_guid(c.output);
    if (c.want) {
      ASSERT_TRUE(guid) << c.name << ": " << guid.error().to_string();
      EXPECT_EQ(*guid, *c.want) << c.name;
    } else {
      ASSERT_FALSE(guid) << c.name;
      EXPECT_EQ(guid.error().to_string(), "Could not parse power plan GUID") << c.name;
    }
  }
}

TEST(GameTweaksRecord, RequiredKeysAreReadEvenWithoutEffect) {
  nlohmann::json all = {{"setHighPriority", false},
                        {"powerPlan", "balanced"},
                        {"gpuPreferMaxPerformance", false},
                        {"disableFullscreenOptimizations", false},
                        {"disableGameBar", true},
                        {"disableGameDvr", false},
                        {"disableMouseAcceleration", false},
                        {"cleanStandbyRam", false},
                        {"emptyWorkingSets", false},
                        {"disableNagle", false},
                        {"networkThrottlingDisable", false},
                        {"disableDesktopComposition", false},
                        {"disableAero", false},
                        {"unknownKey", 1}};
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    std::string error;  // empty: reads
  };
  const std::vector<Case> cases = {
      {"all keys, an unknown one too", [](nlohmann::json&) {}, ""},
      {"affinity null", [](nlohmann::json& j) { j["setCpuAffinity"] = nullptr; }, ""},
      {"affinity list",
       [](nlohmann::json& j) {
         j["setCpuAffinity"] = {0, 2};
       },
       ""},
      {"no setHighPriority", [](nlohmann::json& j) { j.erase("setHighPriority"); }, "missing field `setHighPriority`"},
      {"no disableAero", [](nlohmann::json& j) { j.erase("disableAero"); }, "missing field `disableAero`"},
      {"no powerPlan", [](nlohmann::json& j) { j.erase("powerPlan"); }, "missing field `powerPlan`"},
      {"negative core", [](nlohmann::json& j) { j["setCpuAffinity"] = {-1}; }, "invalid value"},
      {"text for a switch", [](nlohmann::json& j) { j["disableNagle"] = "yes"; }, "expected a boolean"},
  };
  for (const Case& c : cases) {
    nlohmann::json value = all;
    c.change(value);
    auto read = gaming::read_game_tweaks(value);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      EXPECT_TRUE(read->disable_game_bar) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << c.name << ": " << read.error();
    }
  }
}

}  // namespace
}  // namespace mykestrix::test
