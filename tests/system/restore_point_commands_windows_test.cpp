// The two restore-point readers through mykestrix-invoke.exe on Windows: powershell.exe is the
// recording tool fake where Windows keeps it. (The changes go to the helper: not tested here.)
#include <gtest/gtest.h>

#include "tests/support/invoke_run.h"
#include "tests/support/tool_stand_ins.h"
#include "tests/system/restore_point_cases.h"
#include "tests/system/tool_places_windows.h"

namespace mykestrix::test {
namespace {

using nlohmann::json;
using namespace restore_point_cases;

TEST(RestorePointsWindows, TheListingIsParsedWhateverTheCooldownAnswers) {
  ToolStandIns tools;
  const auto powershell = tools.install_tool("powershell.exe");
  tools.script_tool("powershell.exe", listing_script());
  const std::vector<std::pair<std::string, std::string>> commands(LISTING_CASES.size(), {"get_restore_points", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), LISTING_CASES.size()) << run.err;
  for (std::size_t i = 0; i < LISTING_CASES.size(); ++i)
    EXPECT_TRUE(listing_answer_matches(LISTING_CASES[i], run.answers[i]))
        << LISTING_CASES[i].name << ": " << run.answers[i];
  // Every call lists first and then lifts the cooldown, each script as the only argument.
  const auto calls = tools.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), 2 * LISTING_CASES.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i]["argv"], json::array({"powershell", i % 2 == 0 ? LIST_SCRIPT : COOLDOWN_SCRIPT})) << i;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << i;
    EXPECT_TRUE(same_file(calls[i], powershell)) << calls[i]["exe"];
  }
  EXPECT_TRUE(logged(run.err, COOLDOWN_WARNING_LINE)) << run.err;
}

TEST(RestorePointsWindows, EnabledMeansTheWordEnabledAnywhere) {
  ToolStandIns tools;
  tools.install_tool("powershell.exe");
  tools.script_tool("powershell.exe", enabled_script());
  const std::vector<std::pair<std::string, std::string>> commands(ENABLED_CASES.size(),
                                                                  {"is_system_restore_enabled", "{}"});
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), ENABLED_CASES.size()) << run.err;
  for (std::size_t i = 0; i < ENABLED_CASES.size(); ++i)
    EXPECT_EQ(run.answers[i], ok(ENABLED_CASES[i].enabled)) << ENABLED_CASES[i].name;
  const auto calls = tools.tool_calls("powershell.exe");
  ASSERT_EQ(calls.size(), ENABLED_CASES.size());
  ASSERT_EQ(calls[0]["argv"].size(), 3u) << calls[0]["argv"];
  EXPECT_EQ(calls[0]["argv"][1], "-Command");
  const std::string script = calls[0]["argv"][2];
  for (const auto& part : STATUS_SCRIPT_PARTS) EXPECT_NE(script.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace mykestrix::test
