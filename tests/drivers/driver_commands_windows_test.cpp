// The driver commands through mykestrix-invoke.exe and the product's helper on Windows: what the
// helper hands to pnputil (a stand-in where Windows keeps it, decoys in the helper's folder and on
// PATH), argument for argument, what it answers for pnputil's runs, the paths it refuses before
// running anything, and packages unpacked in the temporary folder it is given, whose setup
// program (the recording fake as well) it runs from there.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/paths.h"
#include "tests/helper_service/test_zip.h"
#include "tests/privileged_windows/helper_tool_rig.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(std::string text) { return {{"err", std::move(text)}}; }

const std::string ADDED = "Driver package added successfully.\r\n";

class WindowsDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "My Drivers" / "Net");
    std::ofstream(dir_.path() / "My Drivers" / "Net" / "net.inf") << "[Version]";
    std::ofstream(dir_.path() / "My Drivers" / "readme.txt") << "x";
  }
  // Windows path text of a place in the test's folder.
  std::string at(const std::string& relative) const {
    return platform::to_windows(dir_.path()).value_or(dir_.path().string()) + (relative.empty() ? "" : "\\" + relative);
  }

  TempDir dir_{"mk-drivers"};
  HelperToolRig rig_{{"pnputil.exe"}};
};

TEST_F(WindowsDrivers, EachCommandRunsPnputilWithThePathAsOneArgument) {
  struct Case {
    const char* name;
    std::string command;
    json args;
    std::vector<std::string> pnputil;  // its arguments
    json answer;
  };
  const std::vector<Case> cases = {
      {"a folder with a blank in its name",
       "install_drivers",
       {{"directoryPath", at("My Drivers")}},
       {"/add-driver", at("My Drivers") + "\\*.inf", "/subdirs", "/install"},
       ok(ADDED)},
      {"one inf file",
       "restore_driver",
       {{"infPath", at("My Drivers\\Net\\net.inf")}},
       {"/add-driver", at("My Drivers\\Net\\net.inf"), "/install"},
       ok("Driver installed successfully.\n" + ADDED)},
      {"a backup folder",
       "restore_drivers_from_folder",
       {{"folderPath", at("My Drivers\\Net")}},
       {"/add-driver", at("My Drivers\\Net") + "\\*.inf", "/subdirs", "/install"},
       ok(ADDED)},
  };
  rig_.tools().script_tool("pnputil.exe", {{"answers", {{{"stdout", ADDED}}}}});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"drivers"})"}};
  for (const Case& c : cases) commands.emplace_back(c.command, c.args.dump());
  auto run = rig_.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(run.answers[1 + i], cases[i].answer) << cases[i].name;
  const auto calls = rig_.calls("pnputil.exe");
  ASSERT_EQ(calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(arguments_of(calls[i]), cases[i].pnputil) << cases[i].name;
    EXPECT_EQ(calls[i]["creation_flags"], "0x08000000") << cases[i].name << ": no console window";
    EXPECT_EQ(calls[i]["stdin"], "") << cases[i].name;
  }
  rig_.expect_only_system_tools();
}

TEST_F(WindowsDrivers, WhatIsNoFolderOrNoInfFileIsRefusedBeforePnputilRuns) {
  struct Case {
    const char* name;
    std::string command;
    json args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"missing folder", "install_drivers", {{"directoryPath", at("Gone")}}, "directory not found: " + at("Gone")},
      {"a file as the folder",
       "restore_drivers_from_folder",
       {{"folderPath", at("My Drivers\\readme.txt")}},
       "directory not found: " + at("My Drivers\\readme.txt")},
      {"missing inf",
       "restore_driver",
       {{"infPath", at("My Drivers\\gone.inf")}},
       "file not found: " + at("My Drivers\\gone.inf")},
      {"a folder as the inf",
       "restore_driver",
       {{"infPath", at("My Drivers\\Net")}},
       "file not found: " + at("My Drivers\\Net")},
      {"another extension",
       "restore_driver",
       {{"infPath", at("My Drivers\\readme.txt")}},
       "expected .inf file: " + at("My Drivers\\readme.txt")},
  };
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"drivers"})"}};
  for (const Case& c : cases) commands.emplace_back(c.command, c.args.dump());
  auto run = rig_.run(commands);
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(run.answers[1 + i], err("PRIVILEGED_OPERATION_FAILED: " + cases[i].error)) << cases[i].name;
  EXPECT_TRUE(rig_.tools().tool_calls().empty());
}

TEST_F(WindowsDrivers, AFailedPnputilRunIsTheHelpersErrorWithItsText) {
  rig_.tools().script_tool(
      "pnputil.exe",
      {{"answers",
        {{{"match", "net.inf"}, {"stdout", "Adding driver package failed: Access is denied.\r\n"}, {"exit_code", 5}},
         {{"stderr", "  \r\n"}, {"exit_code", 2}}}}});
  auto run = rig_.run({{"start_privileged_helper", R"({"reason":"drivers"})"},
                       {"restore_driver", json{{"infPath", at("My Drivers\\Net\\net.inf")}}.dump()},
                       {"install_drivers", json{{"directoryPath", at("My Drivers")}}.dump()}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  EXPECT_EQ(run.answers[1], err("PRIVILEGED_OPERATION_FAILED: pnputil failed with status exit code: 5: Adding driver "
                                "package failed: Access is denied."));
  EXPECT_EQ(run.answers[2], err("PRIVILEGED_OPERATION_FAILED: pnputil failed with status exit code: 2: "));
  EXPECT_EQ(rig_.calls("pnputil.exe").size(), 2u);
  rig_.expect_only_system_tools();
}

TEST_F(WindowsDrivers, WithoutAHelperNothingRuns) {
  auto run = rig_.run({{"install_drivers", json{{"directoryPath", at("My Drivers")}}.dump()},
                       {"restore_driver", json{{"infPath", at("My Drivers\\Net\\net.inf")}}.dump()},
                       {"restore_drivers_from_folder", json{{"folderPath", at("My Drivers")}}.dump()}});
  ASSERT_EQ(run.answers.size(), 3u) << run.err;
  for (const json& answer : run.answers)
    EXPECT_EQ(answer, err("PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running"));
  EXPECT_TRUE(rig_.tools().tool_calls().empty());
}

// A package's setup program: the recording fake, with the switches a silent installer's file
// shows appended when `silent` (a program runs whatever follows its image).
std::string setup_program(bool silent) {
  std::string bytes = read_file(fake_tool_path());
  if (silent) bytes += std::string("\0/verysilent /norestart /suppressmsgboxes\0", 44);
  return bytes;
}

TEST_F(WindowsDrivers, APackageIsUnpackedInTheGivenTemporaryFolderAndWhatItHoldsDecidesTheRun) {
  const std::string temp = at("Temp");
  fs::create_directories(dir_.path() / "Temp");
  const std::string extracted = temp + "\\MyKestrix\\driver-extract\\";
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    bool allow_interactive;
    std::string answer_start;      // after "Extracted to: <folder>\n\n"; an error: the whole start
    std::vector<std::string> run;  // the arguments of what ran (pnputil or the setup program), below the folder
  };
  const std::vector<Case> cases = {
      {"an inf folder goes to pnputil",
       {{.name = "drv/net.inf", .data = "[Version]"}},
       false,
       ADDED,
       {"/add-driver", "*", "/subdirs", "/install"}},
      {"a silent setup program runs with its switches",
       {{.name = "setup.exe", .data = setup_program(true)}},
       false,
       "Installer ran silently.\n",
       {"/verysilent", "/norestart", "/suppressmsgboxes"}},
      {"an interactive one needs the user's consent",
       {{.name = "tool/setup.exe", .data = setup_program(false)}},
       false,
       "PRIVILEGED_OPERATION_FAILED: INTERACTIVE_REQUIRED:",
       {}},
      {"nothing installable",
       {{.name = "readme.txt", .data = "x"}},
       false,
       "PRIVILEGED_OPERATION_FAILED: no installable driver found in ",
       {}},
  };
  rig_.tools().script_tool("pnputil.exe", {{"answers", {{{"stdout", ADDED}}}}});
  std::vector<std::pair<std::string, std::string>> commands = {{"start_privileged_helper", R"({"reason":"drivers"})"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string zip = "package" + std::to_string(i) + ".zip";
    write_stored_zip(dir_.path() / zip, cases[i].entries);
    commands.emplace_back("install_driver_package",
                          json{{"packagePath", at(zip)}, {"allowInteractive", cases[i].allow_interactive}}.dump());
  }
  auto run = rig_.run(commands, {{"TMP", temp}, {"TEMP", temp}});
  ASSERT_EQ(run.answers.size(), commands.size()) << run.err;
  std::size_t runs = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const json& answer = run.answers[1 + i];
    if (c.run.empty()) {
      const std::string text = answer.value("err", "");
      EXPECT_TRUE(text.starts_with(c.answer_start)) << answer;
      EXPECT_NE(text.find(extracted), std::string::npos) << "named below the given folder: " << answer;
      continue;
    }
    const std::string text = answer.value("ok", "");
    ASSERT_TRUE(text.starts_with("Extracted to: " + extracted)) << answer;
    const std::string folder = text.substr(14, text.find('\n') - 14);
    EXPECT_EQ(text.substr(folder.size() + 14), "\n\n" + c.answer_start) << answer;
    ++runs;
    const auto calls = rig_.tools().tool_calls();
    ASSERT_GE(calls.size(), runs);
    std::vector<std::string> want = c.run;
    for (std::string& arg : want)
      if (arg == "*") arg = folder + "\\*.inf";
    EXPECT_EQ(arguments_of(calls[runs - 1]), want);
    EXPECT_EQ(calls[runs - 1]["creation_flags"], "0x08000000");
    if (c.run.front() != "/add-driver") {
      std::error_code ec;
      EXPECT_TRUE(fs::equivalent(platform::to_native(calls[runs - 1].value("exe", "")),
                                 platform::to_native(folder + "\\setup.exe"), ec))
          << "the setup program runs from the package's folder: " << calls[runs - 1].dump();
    }
  }
  EXPECT_EQ(rig_.calls("pnputil.exe").size(), 1u);
}

TEST_F(WindowsDrivers, AnInteractiveSetupProgramStartsUnwaitedWhenTheUserAgreed) {
  const std::string temp = at("Temp");
  fs::create_directories(dir_.path() / "Temp");
  write_stored_zip(dir_.path() / "tool.zip", {{.name = "setup.exe", .data = setup_program(false)}});
  auto run =
      rig_.run({{"start_privileged_helper", R"({"reason":"drivers"})"},
                {"install_driver_package", json{{"packagePath", at("tool.zip")}, {"allowInteractive", true}}.dump()}},
               {{"TMP", temp}, {"TEMP", temp}});
  ASSERT_EQ(run.answers.size(), 2u) << run.err;
  const std::string text = run.answers[1].value("ok", "");
  const std::string folder = text.substr(14, text.find('\n') - 14);
  EXPECT_EQ(text, "Extracted to: " + folder + "\n\nLaunched interactive installer: " + folder +
                      "\\setup.exe\nComplete the wizard, then verify the device in Device Manager.")
      << run.answers[1];
  ASSERT_TRUE(wait_until([&] { return rig_.tools().tool_calls().size() == 1; }, std::chrono::seconds(20)));
  const json call = rig_.tools().tool_calls()[0];
  EXPECT_EQ(arguments_of(call), std::vector<std::string>{});
  EXPECT_EQ(call["creation_flags"], "0x08000000");
}

}  // namespace
}  // namespace mykestrix::test
