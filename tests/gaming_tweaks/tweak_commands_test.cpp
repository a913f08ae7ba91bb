// Power plans, game tweaks and game boost as a page calls them: mykestrix-invoke as a child on a
// profile of the test's own (an empty hive to start with), the recording tool fake as powercfg
// and PowerShell, and for game boost the real helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/process.h"
#include "platform/registry.h"
#include "tests/gaming_tweaks/boost_tweak_cases.h"
#include "tests/support/files.h"
#include "tests/support/invoke_run.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::RegRoot;
using platform::RegValue;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(std::string text) { return {{"err", std::move(text)}}; }

std::vector<std::string> arguments_of(const json& call) {
  auto argv = call["argv"].get<std::vector<std::string>>();
  return {argv.begin() + 1, argv.end()};
}

// The profile's hive without the autostart entry the application writes for itself at start.
json hive(const TestMachine& machine) {
  json file = json::parse(read_file(machine.root() / "registry.json"));
  const json::json_pointer run(
      "/HKEY_CURRENT_USER/subkeys/Software/subkeys/Microsoft/subkeys/Windows/subkeys/"
      "CurrentVersion/subkeys");
  if (file.contains(run)) file[run].erase("Run");
  return file;
}

// mykestrix-invoke's standard output as it came, for the order of answers and late writes of
// the children it started (they inherit it).
std::string raw_invoke(std::vector<std::string> args) {
  args.insert(args.begin(), {"--timeout", "20000"});
  return run_invoke({.args = std::move(args)}).out;
}

json golden(const std::string& name) { return json::parse(read_file(fs::path(MK_TWEAK_FIXTURES) / name)); }

class Tweaks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(machine.root() / "registry.json") << "{}";
    machine.install_tool("powershell.exe", powershell_folder(machine));
    machine.install_tool("powercfg.exe");
  }
  TestMachine machine;
};

TEST_F(Tweaks, BoostTweaksGoThroughTheHelperAndReadBack) {
  std::vector<std::pair<std::string, std::string>> commands = {
      {"start_privileged_helper", R"({"reason":"game boost"})"},
      {"apply_game_boost_tweak", R"({"tweakId":"gpu-priority-high"})"},
      {"check_game_boost_state", "{}"}};
  for (const auto& [id, answer] : REFUSED_BOOST_TWEAKS)
    commands.emplace_back("apply_game_boost_tweak", json{{"tweakId", id}}.dump());
  commands.insert(commands.end(), {{"apply_game_boost_tweak", R"({"tweakId":"tcp-no-delay"})"},
                                   {"check_game_boost_state", "{}"},
                                   {"revert_game_boost_tweak", R"({"tweakId":"gpu-priority-high"})"},
                                   {"revert_all_game_boost_tweaks", "{}"},
                                   {"apply_game_boost_tweak", "{}"}});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  EXPECT_TRUE(run.answers[0].contains("ok")) << run.answers[0];
  EXPECT_EQ(run.answers[1], ok("GPU Priority set to High (8)"));
  EXPECT_EQ(run.answers[2], ok(json::parse(R"({"applied_tweaks":["gpu-priority-high"],"current_profile":null,)"
                                           R"("last_applied":null})")));
  std::size_t i = 3;
  for (const auto& [id, answer] : REFUSED_BOOST_TWEAKS) EXPECT_EQ(run.answers[i++], err(answer)) << "'" << id << "'";
  EXPECT_EQ(run.answers[i], ok("TCP Nagle's algorithm disabled"));
  EXPECT_EQ(run.answers[i + 1], run.answers[2]) << "no check reads the TCP values";
  EXPECT_EQ(run.answers[i + 2], ok("GPU Priority restored to default"));
  EXPECT_EQ(run.answers[i + 3], ok("Reverted 1 tweaks successfully, 0 failed")) << "only tcp-no-delay was left";
  EXPECT_NE(run.answers[i + 4].value("err", "").find("missing required key tweakId"), std::string::npos)
      << run.answers[i + 4];

  const auto registry = platform::Registry(machine.root() / "registry.json");
  const platform::RegKeyPath games{
      RegRoot::LocalMachine,
      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"};
  EXPECT_EQ(registry.query(games, "GPU Priority").value(), RegValue::dword(2));
  const platform::RegKeyPath tcp{RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"};
  EXPECT_FALSE(registry.query(tcp, "TCPNoDelay")) << "reverted by deleting it";
  EXPECT_TRUE(machine.tool_calls().empty()) << "no registry tweak runs a tool";
}

TEST_F(Tweaks, AllBoostTweaksApplyAndRevertToTheirFixedValues) {
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"boost"})"}};
  for (const auto& id : ALL_BOOST_TWEAKS) commands.emplace_back("apply_game_boost_tweak", json{{"tweakId", id}}.dump());
  auto applied = invoke(commands);
  ASSERT_EQ(applied.answers.size(), commands.size()) << applied.err;
  for (std::size_t i = 1; i < commands.size(); ++i) {
    EXPECT_TRUE(applied.answers[i].contains("ok")) << ALL_BOOST_TWEAKS[i - 1] << ": " << applied.answers[i];
  }
  EXPECT_EQ(applied.answers.back(), ok("Mouse acceleration disabled"));
  EXPECT_EQ(hive(machine), golden("boosted_hive.json"));

  const auto scripts = machine.tool_calls("powershell.exe");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(arguments_of(scripts[0]), (std::vector<std::string>{"-NoProfile", "-Command", ULTIMATE_SCRIPT}));
  EXPECT_EQ(ULTIMATE_SCRIPT.size(), 211u);
  EXPECT_EQ(scripts[0]["creation_flags"], "0x00000000") << "the helper's script run asks for no hidden console";

  // A new helper remembers nothing: its revert of all reverts nothing; each tweak's own revert
  // writes the defaults.
  commands = {{"start_privileged_helper", R"({"reason":"boost"})"}, {"revert_all_game_boost_tweaks", "{}"}};
  for (const auto& id : ALL_BOOST_TWEAKS)
    commands.emplace_back("revert_game_boost_tweak", json{{"tweakId", id}}.dump());
  auto reverted = invoke(commands);
  ASSERT_EQ(reverted.answers.size(), commands.size()) << reverted.err;
  EXPECT_EQ(reverted.answers[1], ok("Reverted 0 tweaks successfully, 0 failed"));
  EXPECT_EQ(reverted.answers.back(), ok("Mouse acceleration enabled"));
  EXPECT_EQ(hive(machine), golden("reverted_hive.json"));
  const auto balanced = machine.tool_calls("powershell.exe");
  ASSERT_EQ(balanced.size(), 2u);
  EXPECT_EQ(arguments_of(balanced[1]), (std::vector<std::string>{"-NoProfile", "-Command", BALANCED_SCRIPT}));
}

TEST_F(Tweaks, AFailedPowerShellRunIsTheHelpersErrorAndNotRemembered) {
  machine.script_tool("powershell.exe",
                      {{"answers", {{{"stdout", "out\r\n"}, {"stderr", "  denied \r\n"}, {"exit_code", 1}}}}});
  auto run = invoke({{"start_privileged_helper", R"({"reason":"boost"})"},
                     {"apply_game_boost_tweak", R"({"tweakId":"ultimate-performance-plan"})"},
                     {"revert_all_game_boost_tweaks", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[1],
            err("PRIVILEGED_OPERATION_FAILED: Command `powershell` failed with status exit code: 1: denied"));
  EXPECT_EQ(run.answers[2], ok("Reverted 0 tweaks successfully, 0 failed"));
}

TEST_F(Tweaks, WithoutAHelperTheForwardersAnswerNotRunning) {
  auto run = invoke({{"apply_game_boost_tweak", R"({"tweakId":"gpu-priority-high"})"},
                     {"revert_game_boost_tweak", R"({"tweakId":"gpu-priority-high"})"},
                     {"revert_all_game_boost_tweaks", "{}"}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  for (const json& answer : run.answers) {
    EXPECT_EQ(answer, err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  }
  EXPECT_EQ(hive(machine)["HKEY_LOCAL_MACHINE"], json::object());
}

TEST_F(Tweaks, GameTweaksWithUserRightsWriteTheUserHiveAndStartPowerToolsUnwaited) {
  // PowerShell takes its time and then writes to the output it shares with the application:
  // that line comes after every answer, so the command answered without waiting for it.
  machine.script_tool("powershell.exe", {{"answers", {{{"sleep_ms", 3000}, {"stdout", "powershell-ended\n"}}}}});
  const json query = {{"match", "/getactivescheme"},
                      {"stdout", "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (High performance)\r\n"}};
  machine.script_tool("powercfg.exe", {{"answers", json::array({query})}});
  json everything = {{"setHighPriority", true},
                     {"setCpuAffinity", {0, 1}},
                     {"powerPlan", "ultimate"},
                     {"gpuPreferMaxPerformance", true},
                     {"disableFullscreenOptimizations", true},
                     {"disableGameBar", true},
                     {"disableGameDvr", true},
                     {"disableMouseAcceleration", true},
                     {"cleanStandbyRam", true},
                     {"emptyWorkingSets", true},
                     {"disableNagle", true},
                     {"networkThrottlingDisable", true},
                     {"disableDesktopComposition", true},
                     {"disableAero", true}};
  const std::string out = raw_invoke({"get_current_power_plan", "{}", "apply_game_tweaks",
                                      json{{"tweaks", everything}}.dump(), "check_game_boost_state", "{}"});
  const std::string plan = R"({"ok":"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"})";
  const std::string applied = R"({"ok":null})";
  const std::string state =
      R"({"ok":{"applied_tweaks":["disable-game-dvr","disable-game-bar"],"current_profile":null,"last_applied":null}})";
  ASSERT_NE(out.find(plan), std::string::npos) << out;
  ASSERT_NE(out.find(applied), std::string::npos) << out;
  ASSERT_NE(out.find(state), std::string::npos) << out << "\n(the machine-wide throttling value is refused)";
  ASSERT_NE(out.find("powershell-ended"), std::string::npos) << out;
  EXPECT_LT(out.find(state), out.find("powershell-ended")) << out;

  const auto scripts = machine.tool_calls("powershell.exe");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(arguments_of(scripts[0]), (std::vector<std::string>{"-NoProfile", "-Command", ULTIMATE_SCRIPT}));
  EXPECT_EQ(scripts[0]["creation_flags"], "0x08000000");
  const json powercfg_query = machine.tool_calls("powercfg.exe")[0];
  EXPECT_EQ(arguments_of(powercfg_query), std::vector<std::string>{"/getactivescheme"});
  EXPECT_EQ(powercfg_query["creation_flags"], "0x08000000");

  EXPECT_EQ(hive(machine)["HKEY_CURRENT_USER"], golden("game_tweaks_user_hive.json"));
  EXPECT_EQ(hive(machine)["HKEY_LOCAL_MACHINE"], json::object()) << "nothing machine-wide without elevation";

  json high = everything;
  high["powerPlan"] = "high_performance";
  json other_case = everything;
  other_case["powerPlan"] = "High_Performance";
  json incomplete = everything;
  incomplete.erase("setHighPriority");
  auto later = invoke({{"apply_game_tweaks", json{{"tweaks", high}}.dump()},
                       {"apply_game_tweaks", json{{"tweaks", other_case}}.dump()},
                       {"revert_game_tweaks", R"({"originalPowerPlan":"orig guid; del"})"},
                       {"revert_game_tweaks", R"({"originalPowerPlan":null})"},
                       {"apply_game_tweaks", json{{"tweaks", incomplete}}.dump()}});
  ASSERT_EQ(later.answers.size(), 5u) << later.err;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(later.answers[i], ok(nullptr)) << i;
  EXPECT_EQ(later.answers[4], err("invalid args `tweaks` for command `apply_game_tweaks`: missing field "
                                  "`setHighPriority`"));
  ASSERT_TRUE(wait_until([&] { return machine.tool_calls("powercfg.exe").size() == 4; }));
  std::vector<std::vector<std::string>> switches;
  for (const json& call : machine.tool_calls("powercfg.exe")) switches.push_back(arguments_of(call));
  // Start order of unwaited children is not fixed; the set of runs is.
  std::sort(switches.begin(), switches.end());
  EXPECT_EQ(switches, (std::vector<std::vector<std::string>>{{"/getactivescheme"},
                                                             {"/setactive", "381b4222-f694-41f0-9685-ff5bb260df2e"},
                                                             {"/setactive", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
                                                             {"/setactive", "orig guid; del"}}));
  EXPECT_EQ(machine.tool_calls("powershell.exe").size(), 1u) << "only the first call asked for Ultimate Performance";
  const auto registry = platform::Registry(machine.root() / "registry.json");
  const platform::RegKeyPath mouse{RegRoot::CurrentUser, "Control Panel\\Mouse"};
  EXPECT_EQ(registry.query(mouse, "MouseSpeed").value(), RegValue::sz("1"));
  EXPECT_EQ(registry.query(mouse, "MouseThreshold1").value(), RegValue::sz("6"));
  EXPECT_EQ(registry.query(mouse, "MouseThreshold2").value(), RegValue::sz("10"));
  const platform::RegKeyPath bar{RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\GameBar"};
  EXPECT_EQ(registry.query(bar, "AllowAutoGameMode").value(), RegValue::dword(1));
}

}  // namespace
}  // namespace mykestrix::test
