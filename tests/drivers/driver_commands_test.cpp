// The driver install and restore commands through mykestrix-invoke and the real helper, and
// the file digest against sha256sum.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/helper_service/test_zip.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_machine.h"
#include "tests/support/invoke_run.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json ok(json value) { return {{"ok", std::move(value)}}; }
json err(json value) { return {{"err", std::move(value)}}; }

const std::string TEMP_TEXT = "C:\\Users\\tester\\AppData\\Local\\Temp";

std::string sha256sum_of(const fs::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[128] = {};
  const std::size_t got = std::fread(line, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(line, got);
}

TEST(DriverCommands, WithoutAHelperEachForwarderAnswersNotRunningAtOnce) {
  TestMachine machine;
  const std::string not_running = "PRIVILEGED_HELPER_NOT_RUNNING: MyKestrix service is not running";
  auto run = invoke({{"install_drivers", R"({"directoryPath":"C:\\d"})"},
                     {"install_driver_package", R"({"packagePath":"C:\\p.zip","allowInteractive":false})"},
                     {"restore_driver", R"({"infPath":"C:\\a.inf"})"},
                     {"restore_drivers_from_folder", R"({"folderPath":"C:\\d"})"},
                     {"install_driver_package", R"({"packagePath":"C:\\p.zip"})"}});
  ASSERT_EQ(run.answers.size(), 5u) << run.err;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(run.answers[i], err(not_running)) << i;
  EXPECT_NE(run.answers[4].value("err", "").find("allowInteractive"), std::string::npos) << run.answers[4];
}

TEST(DriverCommands, TheHelpersTextsAreTheAnswers) {
  TestMachine machine;
  machine.install_tool("pnputil.exe");
  machine.script_tool("pnputil.exe", {{"answers", {{{"stdout", "Driver package added successfully.\r\n"}}}}});
  machine.write_file("drives/c/Users/tester/Backup/Net/net.inf", "[Version]");
  fs::create_directories(platform::to_native(TEMP_TEXT));
  // A setup program without silent switches, so the package needs the user's consent.
  const fs::path package = platform::to_native("C:\\Users\\tester\\Downloads\\tool.zip");
  fs::create_directories(package.parent_path());
  write_stored_zip(package, {{.name = "setup.exe", .data = "MZ no switches here"}});
  const std::string backup = R"(C:\\Users\\tester\\Backup)";
  auto run = invoke({{"start_privileged_helper", R"({"reason":"drivers"})"},
                     {"install_drivers", R"({"directoryPath":")" + backup + R"("})"},
                     {"restore_driver", R"({"infPath":")" + backup + R"(\\Net\\net.inf"})"},
                     {"restore_drivers_from_folder", R"({"folderPath":")" + backup + R"(\\Gone"})"},
                     {"install_driver_package",
                      R"({"packagePath":"C:\\Users\\tester\\Downloads\\tool.zip","allowInteractive":false})"}},
                    {{"TMP", TEMP_TEXT}, {"TEMP", TEMP_TEXT}});
  ASSERT_EQ(run.answers.size(), 5u) << run.err;
  EXPECT_EQ(run.answers[1], ok("Driver package added successfully.\r\n"));
  EXPECT_EQ(run.answers[2], ok("Driver installed successfully.\nDriver package added successfully.\r\n"));
  EXPECT_EQ(run.answers[3], err("PRIVILEGED_OPERATION_FAILED: directory not found: C:\\Users\\tester\\Backup\\Gone"));
  const std::string refused = run.answers[4].value("err", "");
  EXPECT_TRUE(refused.starts_with("PRIVILEGED_OPERATION_FAILED: INTERACTIVE_REQUIRED:" + TEMP_TEXT +
                                  "\\MyKestrix\\driver-extract\\"))
      << refused;
  EXPECT_TRUE(refused.ends_with("\\setup.exe")) << refused;
  const auto calls = machine.tool_calls("pnputil.exe");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["argv"][2], "C:\\Users\\tester\\Backup\\*.inf");
  EXPECT_EQ(calls[1]["argv"][2], "C:\\Users\\tester\\Backup\\Net\\net.inf");
}

TEST(DriverCommands, FileDigestEqualsSha256sumAcrossTheBlockSize) {
  TestMachine machine;
  TempDir dir("mk-digest");
  struct Case {
    std::string name;
    std::size_t size;
  };
  const std::vector<Case> cases = {{"empty", 0},
                                   {"one byte short of a block", 65535},
                                   {"one block", 65536},
                                   {"one byte past a block", 65537},
                                   {"several blocks", 300001}};
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    std::ofstream(dir.path() / c.name, std::ios::binary) << bytes;
    commands.emplace_back("hash_file_sha256", json{{"path", (dir.path() / c.name).string()}}.dump());
  }
  const std::string missing = (dir.path() / "missing.bin").string();
  commands.emplace_back("hash_file_sha256", json{{"path", missing}}.dump());
  commands.emplace_back("hash_file_sha256", json{{"path", dir.path().string()}}.dump());
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size() + 2) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run.answers[i], ok(sha256sum_of(dir.path() / cases[i].name))) << cases[i].name;
  }
  EXPECT_EQ(run.answers[cases.size()], err("File not found: " + missing));
  EXPECT_EQ(run.answers[cases.size() + 1], err("Failed to open file: Access is denied. (os error 5)"));
}

TEST(DriverCommands, FileDigestRefusesWhatIsNoPlainFileAndTheNextCommandIsAnswered) {
  TestMachine machine;
  TempDir dir("mk-digest");
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened, either would hold the main thread: a FIFO until a writer comes, /dev/zero for ever.
  struct Case {
    std::string label;
    std::string path;
  };
  const std::vector<Case> cases = {{"fifo", fifo.string()}, {"endless device", "/dev/zero"}};
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Case& c : cases) commands.emplace_back("+hash_file_sha256", json{{"path", c.path}}.dump());
  commands.front().first = "hash_file_sha256";
  commands.emplace_back("+get_computer_name", "{}");
  auto run = invoke(commands);
  ASSERT_EQ(run.answers.size(), cases.size() + 1) << run.err;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(run.answers[i], err("Failed to open file: Access is denied. (os error 5)")) << cases[i].label;
  EXPECT_TRUE(run.answers.back().contains("ok")) << run.answers.back();
}

}  // namespace
}  // namespace mykestrix::test
