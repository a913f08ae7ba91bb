// Game boost through mykestrix-invoke.exe on Windows: the harness starts the product's real
// helper (ShellExecuteExW, as the application does), the helper answers over its pipe, and what
// the tweaks write to the machine's registry is read back with the system's own reg tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/paths.h"
#include "platform/process.h"
#include "tests/gaming_tweaks/boost_tweak_cases.h"
#include "tests/platform_windows/child.h"
#include "tests/privileged_windows/helper_tool_rig.h"
#include "tests/support/files.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(std::string text) { return {{"err", std::move(text)}}; }

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One registry value as the fixtures hold it and reg query shows it.
struct ShownValue {
  std::string type;  // REG_SZ, REG_DWORD, ...
  std::string data;  // as reg prints it: a DWORD as 0x-hex in lower case
  bool operator==(const ShownValue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownValue& value) { return out << value.type << " " << value.data; }

// The values of one key as reg query lists them ("    NAME    TYPE    DATA"); none when the key
// is missing. Names and data may hold single blanks, the columns are four apart.
std::map<std::string, ShownValue> reg_values(const std::string& key) {
  const auto shown = run_child(L"reg.exe query \"" + wide(key) + L"\"");
  std::map<std::string, ShownValue> values;
  if (shown.exit_code != 0) return values;
  std::istringstream in(shown.output);
  const std::string gap = "    ";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with(gap)) continue;
    const auto type_at = line.find(gap, gap.size());
    if (type_at == std::string::npos) continue;
    const auto data_at = line.find(gap, type_at + gap.size());
    const std::string name = line.substr(gap.size(), type_at - gap.size());
    const std::string type = line.substr(
        type_at + gap.size(), data_at == std::string::npos ? std::string::npos : data_at - type_at - gap.size());
    const std::string data = data_at == std::string::npos ? "" : line.substr(data_at + gap.size());
    values[name] = {type, data};
  }
  return values;
}

// Every value of a fixture hive, by key path ("HKEY_LOCAL_MACHINE\SYSTEM\...") and name.
using Hive = std::map<std::string, std::map<std::string, ShownValue>>;

void collect(const json& node, const std::string& path, Hive& hive) {
  const json values = node.value("values", json::array());
  for (const json& value : values) {
    const std::string type = value.at("type");
    std::string data;
    if (type == "REG_DWORD") {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "0x%x", value.at("value").get<std::uint32_t>());
      data = hex;
    } else {
      data = value.at("value").get<std::string>();
    }
    hive[path][value.at("name").get<std::string>()] = {type, data};
  }
  const json subkeys = node.value("subkeys", json::object());
  for (const auto& [name, sub] : subkeys.items()) collect(sub, path + "\\" + name, hive);
}

Hive fixture_hive(const std::string& file) {
  const json doc = json::parse(read_file(program_folder() / file));
  Hive hive;
  for (const auto& [root, node] : doc.items()) collect(node, root, hive);
  return hive;
}

// Each value of `expected` as reg shows it now; with `absent`, values that must be gone.
void expect_registry(const Hive& expected, const Hive& absent = {}) {
  Hive keys = expected;
  for (const auto& [key, values] : absent) keys[key];
  for (const auto& [key, wanted] : keys) {
    const auto shown = reg_values(key);
    for (const auto& [name, value] : wanted) {
      const auto found = shown.find(name);
      if (found == shown.end()) {
        ADD_FAILURE() << key << " has no " << name << ", want " << value;
      } else {
        EXPECT_EQ(found->second, value) << key << " " << name;
      }
    }
    if (const auto gone = absent.find(key); gone != absent.end()) {
      for (const auto& [name, value] : gone->second) {
        if (wanted.contains(name)) continue;
        EXPECT_FALSE(shown.contains(name)) << key << " " << name << " is still " << shown.at(name);
      }
    }
  }
}

json find_process(const json& processes, const std::string& name, std::uint32_t parent) {
  for (const json& p : processes)
    if (p.value("name", "") == name && p["parent_pid"] == parent) return p;
  return nullptr;
}

TEST(WindowsHelperHarness, TheHarnessStartsTheProductsHelperAsItsOwnChildAndEndsItAtExit) {
  auto run = invoke({{"start_privileged_helper", R"({"reason":"harness"})"},
                          {"get_privileged_helper_status", "{}"},
                          {"get_processes", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[0], ok({{"status", "starting"}, {"error_code", nullptr}, {"message", nullptr}}));
  EXPECT_EQ(run.answers[1], ok({{"status", "ready"}, {"error_code", nullptr}, {"message", nullptr}}));

  const json& processes = run.answers[2]["ok"]["processes"];
  const json harness = find_process(processes, "mykestrix-invoke.exe", platform::current_process_id());
  ASSERT_TRUE(harness.is_object()) << processes.dump();
  const std::uint32_t harness_pid = harness["pid"];
  const json helper = find_process(processes, "mykestrix-service.exe", harness_pid);
  ASSERT_TRUE(helper.is_object()) << "the helper is the harness's child: " << processes.dump();
  std::error_code ec;
  EXPECT_TRUE(fs::equivalent(platform::to_native(helper.value("exe_path", "")),
                             fs::path(MK_PRODUCT_DIR) / "mykestrix-service.exe", ec))
      << helper.dump();
  // The pipe and the parent are the harness's own; the session token never shows.
  const auto cmd = helper["cmd"].get<std::vector<std::string>>();
  ASSERT_EQ(cmd.size(), 9u) << helper.dump();
  EXPECT_EQ(cmd[1], "--pipe");
  EXPECT_TRUE(cmd[2].starts_with("mykestrix-" + std::to_string(harness_pid) + "-")) << cmd[2];
  EXPECT_EQ(cmd[3], "--token");
  EXPECT_EQ(cmd[4], "[redacted]");
  EXPECT_EQ(cmd[5], "--parent-pid");
  EXPECT_EQ(cmd[6], std::to_string(harness_pid));

  const std::uint32_t helper_pid = helper["pid"];
  EXPECT_TRUE(wait_until([&] { return !platform::process_exists(helper_pid); }, std::chrono::seconds(15)))
      << "the helper outlived the harness";
}

TEST(WindowsHelperHarness, EveryRegistryBoostTweakWritesTheMachinesRegistryAndRevertAllPutsBackTheDefaults) {
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"boost"})"}};
  std::vector<std::string> applied;
  for (const auto& id : ALL_BOOST_TWEAKS) {
    if (id == ULTIMATE_PLAN_TWEAK) continue;  // runs PowerShell: see the tool tests
    commands.emplace_back("apply_game_boost_tweak", json{{"tweakId", id}}.dump());
    applied.push_back(id);
  }
  for (const auto& [id, answer] : REFUSED_BOOST_TWEAKS)
    commands.emplace_back("apply_game_boost_tweak", json{{"tweakId", id}}.dump());
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  EXPECT_EQ(run.answers[0]["ok"]["status"], "starting") << run.answers[0];
  for (std::size_t i = 0; i < applied.size(); ++i)
    EXPECT_TRUE(run.answers[1 + i].contains("ok")) << applied[i] << ": " << run.answers[1 + i];
  EXPECT_EQ(run.answers[applied.size()], ok("Mouse acceleration disabled"));
  for (std::size_t i = 0; i < REFUSED_BOOST_TWEAKS.size(); ++i)
    EXPECT_EQ(run.answers[1 + applied.size() + i], err(REFUSED_BOOST_TWEAKS[i].second))
        << "'" << REFUSED_BOOST_TWEAKS[i].first << "'";
  const Hive boosted = fixture_hive("boosted_hive.json");
  expect_registry(boosted);

  // A new helper remembers nothing of the last one's tweaks; each tweak's own revert writes
  // the defaults back or deletes what has none.
  commands = {{"start_privileged_helper", R"({"reason":"boost"})"}, {"revert_all_game_boost_tweaks", "{}"}};
  for (const auto& id : applied) commands.emplace_back("revert_game_boost_tweak", json{{"tweakId", id}}.dump());
  auto reverted = invoke(commands);
  ASSERT_EQ(reverted.answers.size(), commands.size()) << reverted.err;
  EXPECT_EQ(reverted.answers[1], ok("Reverted 0 tweaks successfully, 0 failed"));
  for (std::size_t i = 0; i < applied.size(); ++i)
    EXPECT_TRUE(reverted.answers[2 + i].contains("ok")) << applied[i] << ": " << reverted.answers[2 + i];
  EXPECT_EQ(reverted.answers.back(), ok("Mouse acceleration enabled"));
  expect_registry(fixture_hive("reverted_hive.json"), boosted);
}

// Whether a check_game_boost_state answer lists the tweak as applied.
bool lists(const json& answer, const std::string& id) {
  const json applied = answer.value("ok", json::object()).value("applied_tweaks", json::array());
  return std::ranges::find(applied, json(id)) != applied.end();
}

TEST(WindowsHelperHarness, RevertAllRevertsWhatThisHelperApplied) {
  auto run = invoke({{"start_privileged_helper", R"({"reason":"boost"})"},
                          {"apply_game_boost_tweak", R"({"tweakId":"tcp-no-delay"})"},
                          {"apply_game_boost_tweak", R"({"tweakId":"gpu-priority-high"})"},
                          {"check_game_boost_state", "{}"},
                          {"revert_all_game_boost_tweaks", "{}"},
                          {"check_game_boost_state", "{}"}});
  ASSERT_EQ(run.answers.size(), 6u) << run.err;
  EXPECT_EQ(run.answers[1], ok("TCP Nagle's algorithm disabled"));
  EXPECT_EQ(run.answers[2], ok("GPU Priority set to High (8)"));
  // The check reads the machine's registry, so other tweaks may show as applied too.
  EXPECT_TRUE(lists(run.answers[3], "gpu-priority-high")) << run.answers[3];
  EXPECT_FALSE(lists(run.answers[3], "tcp-no-delay")) << "no check reads the TCP values: " << run.answers[3];
  EXPECT_EQ(run.answers[4], ok("Reverted 2 tweaks successfully, 0 failed"));
  EXPECT_FALSE(lists(run.answers[5], "gpu-priority-high")) << run.answers[5];
  const std::string tcp = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  const std::string games =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games";
  expect_registry({{games, {{"GPU Priority", {"REG_DWORD", "0x2"}}}}},
                  {{tcp, {{"TCPNoDelay", {}}, {"TcpDelAckTicks", {}}}}});
}

TEST(WindowsHelperHarness, TheUltimatePlanRunsThroughTheSystemsPowerShellAndItsRevertSetsBalanced) {
  HelperToolRig rig({"powershell.exe", "powercfg.exe"});
  auto run = rig.run({{"start_privileged_helper", R"({"reason":"boost"})"},
                      {"apply_game_boost_tweak", json{{"tweakId", ULTIMATE_PLAN_TWEAK}}.dump()},
                      {"revert_game_boost_tweak", json{{"tweakId", ULTIMATE_PLAN_TWEAK}}.dump()}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[1], ok("Ultimate Performance plan enabled"));
  EXPECT_EQ(run.answers[2], ok("Switched back to Balanced power plan"));
  const auto scripts = rig.calls("powershell.exe");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(arguments_of(scripts[0]), (std::vector<std::string>{"-NoProfile", "-Command", ULTIMATE_SCRIPT}));
  EXPECT_EQ(arguments_of(scripts[1]), (std::vector<std::string>{"-NoProfile", "-Command", BALANCED_SCRIPT}));
  // That these runs ask for no hidden console the Linux form checks: the helper has no console,
  // and under wine the console its child gets then reads as a hidden one.
  EXPECT_TRUE(rig.calls("powercfg.exe").empty()) << "powercfg is PowerShell's to run, and the stand-in runs nothing";
  rig.expect_only_system_tools();
}

TEST(WindowsHelperHarness, AFailedPowerShellRunIsTheHelpersErrorAndNotRemembered) {
  HelperToolRig rig({"powershell.exe"});
  rig.tools().script_tool("powershell.exe",
                          {{"answers", {{{"stdout", "out\r\n"}, {"stderr", "  denied \r\n"}, {"exit_code", 1}}}}});
  auto run = rig.run({{"start_privileged_helper", R"({"reason":"boost"})"},
                      {"apply_game_boost_tweak", json{{"tweakId", ULTIMATE_PLAN_TWEAK}}.dump()},
                      {"revert_all_game_boost_tweaks", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[1],
            err("PRIVILEGED_OPERATION_FAILED: Command `powershell` failed with status exit code: 1: denied"));
  EXPECT_EQ(run.answers[2], ok("Reverted 0 tweaks successfully, 0 failed"));
  EXPECT_EQ(rig.calls("powershell.exe").size(), 1u);
  rig.expect_only_system_tools();
}

TEST(WindowsHelperHarness, GameTweaksReadThePlanFromPowercfgAndStartItsSwitchesUnwaited) {
  HelperToolRig rig({"powercfg.exe", "powershell.exe"});
  const json query = {{"match", "/getactivescheme"},
                      {"stdout", "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (High performance)\r\n"}};
  rig.tools().script_tool("powercfg.exe", {{"answers", json::array({query})}});
  json tweaks = {{"setHighPriority", false},
                 {"setCpuAffinity", nullptr},
                 {"powerPlan", "high_performance"},
                 {"gpuPreferMaxPerformance", false},
                 {"disableFullscreenOptimizations", false},
                 {"disableGameBar", false},
                 {"disableGameDvr", false},
                 {"disableMouseAcceleration", false},
                 {"cleanStandbyRam", false},
                 {"emptyWorkingSets", false},
                 {"disableNagle", false},
                 {"networkThrottlingDisable", false},
                 {"disableDesktopComposition", false},
                 {"disableAero", false}};
  auto run = rig.run({{"get_current_power_plan", "{}"},
                      {"apply_game_tweaks", json{{"tweaks", tweaks}}.dump()},
                      {"revert_game_tweaks", R"({"originalPowerPlan":"orig guid; del"})"},
                      {"revert_game_tweaks", R"({"originalPowerPlan":null})"}});
  ASSERT_EQ(run.answers.size(), 4u) << run.err;
  EXPECT_EQ(run.answers[0], ok("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(run.answers[i], ok(nullptr)) << i;
  ASSERT_TRUE(wait_until([&] { return rig.tools().tool_calls("powercfg.exe").size() == 4; }, std::chrono::seconds(20)))
      << rig.tools().tool_calls("powercfg.exe").size() << " powercfg runs";
  std::vector<std::vector<std::string>> switches;
  for (const json& call : rig.calls("powercfg.exe")) {
    switches.push_back(arguments_of(call));
    EXPECT_EQ(call["creation_flags"], "0x08000000") << call.dump();
  }
  // Start order of unwaited children is not fixed; the set of runs is. The plan a page hands
  // back is one argument, whatever it holds.
  std::sort(switches.begin(), switches.end());
  EXPECT_EQ(switches, (std::vector<std::vector<std::string>>{{"/getactivescheme"},
                                                             {"/setactive", "381b4222-f694-41f0-9685-ff5bb260df2e"},
                                                             {"/setactive", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
                                                             {"/setactive", "orig guid; del"}}));
  EXPECT_TRUE(rig.calls("powershell.exe").empty()) << "only the ultimate plan asks PowerShell";
  rig.expect_only_system_tools();
}

TEST(WindowsHelperHarness, GameTweaksWriteTheRegistryOfTheirRightsAndTheRevertPutsTheUserDefaultsBack) {
  const std::string tcp = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  const std::string profile =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
  // The machine-wide values the tweaks write are not reverted by them: the test takes them out.
  struct Cleanup {
    std::vector<std::pair<std::string, std::string>> values;
    ~Cleanup() {
      for (const auto& [key, name] : values)
        (void)run_child(L"reg.exe delete \"" + wide(key) + L"\" /v \"" + wide(name) + L"\" /f");
    }
  } cleanup{{{tcp, "TCPNoDelay"}, {tcp, "TcpAckFrequency"}, {profile, "NetworkThrottlingIndex"}}};
  HelperToolRig rig({"powercfg.exe", "powershell.exe"});
  json tweaks = {{"setHighPriority", false},
                 {"setCpuAffinity", nullptr},
                 {"powerPlan", "balanced"},
                 {"gpuPreferMaxPerformance", true},
                 {"disableFullscreenOptimizations", true},
                 {"disableGameBar", true},
                 {"disableGameDvr", true},
                 {"disableMouseAcceleration", true},
                 {"cleanStandbyRam", false},
                 {"emptyWorkingSets", false},
                 {"disableNagle", true},
                 {"networkThrottlingDisable", true},
                 {"disableDesktopComposition", true},
                 {"disableAero", true}};
  auto applied = rig.run({{"apply_game_tweaks", json{{"tweaks", tweaks}}.dump()}});
  ASSERT_EQ(applied.answers.size(), 1u) << applied.err;
  EXPECT_EQ(applied.answers[0], ok(nullptr));
  Hive user;
  collect(json::parse(read_file(program_folder() / "game_tweaks_user_hive.json")), "HKEY_CURRENT_USER", user);
  expect_registry(user);
  // Wine runs every program elevated: the machine-wide writes go through as well.
  expect_registry({{tcp, {{"TCPNoDelay", {"REG_DWORD", "0x1"}}, {"TcpAckFrequency", {"REG_DWORD", "0x1"}}}},
                   {profile, {{"NetworkThrottlingIndex", {"REG_DWORD", "0xffffffff"}}}}});
  EXPECT_TRUE(rig.tools().tool_calls().empty()) << "the balanced plan is no switch";

  auto reverted = rig.run({{"revert_game_tweaks", R"({"originalPowerPlan":null})"}});
  ASSERT_EQ(reverted.answers.size(), 1u) << reverted.err;
  const std::string base = "HKEY_CURRENT_USER\\";
  expect_registry(
      {{base + "Control Panel\\Mouse",
        {{"MouseSpeed", {"REG_SZ", "1"}}, {"MouseThreshold1", {"REG_SZ", "6"}}, {"MouseThreshold2", {"REG_SZ", "10"}}}},
       {base + "Software\\Microsoft\\GameBar",
        {{"AutoGameModeEnabled", {"REG_DWORD", "0x1"}}, {"AllowAutoGameMode", {"REG_DWORD", "0x1"}}}},
       {base + "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", {{"GameDVR_Enabled", {"REG_DWORD", "0x1"}}}},
       {base + "SYSTEM\\GameConfigStore", {{"GameDVR_Enabled", {"REG_DWORD", "0x1"}}}}});
  ASSERT_TRUE(wait_until([&] { return rig.tools().tool_calls("powercfg.exe").size() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(arguments_of(rig.calls("powercfg.exe")[0]),
            (std::vector<std::string>{"/setactive", "381b4222-f694-41f0-9685-ff5bb260df2e"}));
}

}  // namespace
}  // namespace mykestrix::test
