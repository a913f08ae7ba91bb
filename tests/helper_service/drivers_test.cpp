// The real helper adding drivers: pnputil is the recording tool fake in System32, and a test
// package's setup program is the fake binary with flag texts appended.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/helper_service/helper_harness.h"
#include "tests/helper_service/test_zip.h"
#include "tests/support/files.h"

namespace mykestrix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
namespace rq = privileged::request;
namespace rs = privileged::response;
using privileged::PrivilegedResponse;

const std::string TEMP_TEXT = "C:\\Users\\tester\\AppData\\Local\\Temp";
const std::string ROOT_TEXT = TEMP_TEXT + "\\MyKestrix\\driver-extract";
const std::string SET_1_LONG_FLAG = "/v\"/qn REBOOT=ReallySuppress\"";

PrivilegedResponse failed(std::string message) { return rs::Error{"PRIVILEGED_OPERATION_FAILED", std::move(message)}; }

std::vector<std::string> arguments_of(const json& call) {
  auto argv = call["argv"].get<std::vector<std::string>>();
  return {argv.begin() + 1, argv.end()};
}

std::string setup_program(const std::string& flag_text) { return read_file(fake_tool_path()) + flag_text; }

class HelperDrivers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TMP", "TEMP"}) {
      if (const char* old = std::getenv(name)) saved_[name] = old;
      ::setenv(name, TEMP_TEXT.c_str(), 1);
    }
    fs::create_directories(native(TEMP_TEXT));
    machine().install_tool("pnputil.exe");
    helper.emplace(harness.args(), harness.machine().root());
    ASSERT_EQ(ask(rq::Ping{}), PrivilegedResponse(rs::Ok{}));
  }
  void TearDown() override {
    if (helper) {
      EXPECT_EQ(ask(rq::Shutdown{}), PrivilegedResponse(rs::Ok{}));
      EXPECT_EQ(helper->wait_for_exit(10s), 0);
    }
    for (const char* name : {"TMP", "TEMP"}) {
      if (saved_.contains(name)) {
        ::setenv(name, saved_[name].c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  TestMachine& machine() { return harness.machine(); }
  static fs::path native(const std::string& windows) { return platform::to_native(windows); }
  PrivilegedResponse ask(const privileged::PrivilegedRequest& request) {
    auto reply = exchange(harness.pipe_name(), harness.token(), request);
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply.value_or(rs::Error{"test", "no reply"});
  }
  // A package in the user's Downloads folder; its Windows path text.
  std::string package(const std::string& name, const std::vector<ZipEntry>& entries) {
    const std::string text = "C:\\Users\\tester\\Downloads\\" + name;
    fs::create_directories(native(text).parent_path());
    write_stored_zip(native(text), entries);
    return text;
  }
  // The one extraction folder made so far, as Windows path text.
  std::string extraction_folder() {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(native(ROOT_TEXT))) {
      if (entry.is_directory()) folders.push_back(ROOT_TEXT + "\\" + entry.path().filename().string());
    }
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? std::string() : folders.front();
  }
  std::string reply_text(const PrivilegedResponse& reply) {
    if (const auto* text = std::get_if<rs::Text>(&reply)) return text->value;
    ADD_FAILURE() << "not a text reply";
    return {};
  }

  std::map<std::string, std::string> saved_;
  HelperHarness harness;
  std::optional<HelperChild> helper;
};

TEST_F(HelperDrivers, InfPackageInstallsTheWholeFolderAndNeverRunsItsSetupProgram) {
  machine().script_tool("pnputil.exe", {{"answers", {{{"stdout", "Added driver packages:  1\r\n"}}}}});
  const std::string zip = package("DRIVER.ZIP", {{.name = "setup.exe", .data = setup_program("/quiet /norestart")},
                                                 {.name = "driver/x.inf", .data = "[Version]"}});
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
  const std::string folder = extraction_folder();
  EXPECT_EQ(reply, PrivilegedResponse(rs::Text{"Extracted to: " + folder + "\n\nAdded driver packages:  1\r\n"}));
  EXPECT_EQ(folder.size(), ROOT_TEXT.size() + 1 + 36);
  const auto calls = machine().tool_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["tool"], "pnputil.exe");
  EXPECT_EQ(arguments_of(calls[0]),
            (std::vector<std::string>{"/add-driver", folder + "\\*.inf", "/subdirs", "/install"}));
  EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
  EXPECT_EQ(read_file(native(folder + "\\driver\\x.inf")), "[Version]");
}

TEST_F(HelperDrivers, SetupProgramsRunSilentlyWithTheFirstFlagSetTheirFileHolds) {
  struct Case {
    std::string name;
    std::string flag_text;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"set 1 keeps its quoted flag whole", "/s " + SET_1_LONG_FLAG, {"/s", SET_1_LONG_FLAG}},
      {"set 2", "/verysilent /norestart /suppressmsgboxes", {"/verysilent", "/norestart", "/suppressmsgboxes"}},
      {"/s inside /suppressmsgboxes gives set 3", "/suppressmsgboxes /norestart", {"/s", "/norestart"}},
      {"set 3 before set 4", "/quiet /s /norestart", {"/s", "/norestart"}},
      {"set 5", "-s -norestart", {"-s", "-norestart"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(native(ROOT_TEXT));
    fs::remove(machine().root() / "tools" / "calls.jsonl");
    const std::string zip = package("silent.zip", {{.name = "bin/setup.exe", .data = setup_program(c.flag_text)},
                                                   {.name = "readme.txt", .data = "hello"}});
    const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
    const std::string folder = extraction_folder();
    EXPECT_EQ(reply, PrivilegedResponse(rs::Text{"Extracted to: " + folder + "\n\nInstaller ran silently.\n"}));
    const auto calls = machine().tool_calls("setup.exe");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(arguments_of(calls[0]), c.arguments);
    EXPECT_EQ(calls[0]["creation_flags"], "0x08000000");
  }
}

TEST_F(HelperDrivers, SetupProgramWithoutKnownFlagsRunsOnlyWhenInteractionIsAllowed) {
  const std::string zip = package("tool.zip", {{.name = "setup.exe", .data = setup_program("/S /NORESTART")}});
  const PrivilegedResponse refused = ask(rq::InstallDriverPackage{zip, false});
  const std::string first = extraction_folder();
  EXPECT_EQ(refused, failed("INTERACTIVE_REQUIRED:" + first + "\\setup.exe"));
  EXPECT_TRUE(machine().tool_calls().empty()) << "nothing is started without consent";

  fs::remove_all(native(ROOT_TEXT));
  machine().script_tool("setup.exe", {{"answers", {{{"sleep_ms", 3000}}}}});
  const PrivilegedResponse launched = ask(rq::InstallDriverPackage{zip, true});
  const std::string folder = extraction_folder();
  EXPECT_EQ(launched,
            PrivilegedResponse(rs::Text{"Extracted to: " + folder + "\n\nLaunched interactive installer: " + folder +
                                        "\\setup.exe\nComplete the wizard, then verify the device "
                                        "in Device Manager."}));
  ASSERT_TRUE(wait_until([&] { return machine().tool_calls("setup.exe").size() == 1; }, 10s));
  const json call = machine().tool_calls("setup.exe")[0];
  EXPECT_EQ(call["argv"].size(), 1u);
  EXPECT_EQ(call["creation_flags"], "0x08000000");
}

TEST_F(HelperDrivers, UnsafeEntryNamesAreSkippedAndNamesAreDecodedAsFlagged) {
  const std::vector<std::string> unsafe = {"../x.inf", "..\\x.inf", "a/../../x.inf",           "/x.inf",
                                           "\\x.inf",  "C:x.inf",   "\\\\server\\share\\x.inf"};
  std::vector<ZipEntry> entries;
  for (const auto& name : unsafe) entries.push_back({.name = name, .data = "outside"});
  entries.push_back({.name = "a/../b.inf", .data = "b"});
  entries.push_back({.name = "./c.inf", .data = "c"});
  entries.push_back({.name = "sub\\d.inf", .data = "d"});
  entries.push_back({.name = "caf\x82.inf", .data = "cp437"});
  entries.push_back({.name = "na\xc3\xafve.inf", .data = "utf8", .utf8_flag = true});
  entries.push_back({.name = "old-name.inf",
                     .data = "extra",
                     .unicode_path = "\xc3\xbc"
                                     "ber.inf"});
  entries.push_back({.name = "ok/../../escape-by-extra.inf", .data = "x", .unicode_path = "../escape.inf"});
  const std::string zip = package("names.zip", entries);
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
  const std::string folder = extraction_folder();
  EXPECT_EQ(reply, PrivilegedResponse(rs::Text{"Extracted to: " + folder + "\n\n"}));

  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(native(folder))) {
    if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), native(folder)).string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"b.inf", "c.inf", "caf\xc3\xa9.inf", "na\xc3\xafve.inf", "sub/d.inf",
                                               "\xc3\xbc"
                                               "ber.inf"}));
  for (const auto& entry : fs::directory_iterator(native(ROOT_TEXT))) {
    EXPECT_NE(entry.path().extension(), ".inf") << entry.path();
  }
  EXPECT_FALSE(fs::exists(native(ROOT_TEXT + "\\x.inf")));
  EXPECT_FALSE(fs::exists(native(ROOT_TEXT + "\\escape.inf")));
}

TEST_F(HelperDrivers, BrokenPackagesFailWithTheStepThatFailed) {
  struct Case {
    std::string name;
    std::vector<ZipEntry> entries;
    std::string expected_prefix;  // after the extraction folder is known: "{folder}" stands for it
  };
  const std::vector<Case> cases = {
      {"encrypted entry", {{.name = "x.inf", .data = "secret", .encrypted = true}}, "failed to read ZIP entry: "},
      {"checksum mismatch",
       {{.name = "x.inf", .data = "damaged", .damage_crc = true}},
       "failed to extract {folder}/x.inf: "},
      {"empty archive", {}, "no installable driver found in {folder}: expected an .inf or an installer .exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(native(ROOT_TEXT));
    const PrivilegedResponse reply = ask(rq::InstallDriverPackage{package("broken.zip", c.entries), false});
    const std::string folder = extraction_folder();
    std::string prefix = c.expected_prefix;
    if (auto at = prefix.find("{folder}/"); at != std::string::npos) {
      prefix.replace(at, 9, native(folder).string() + "/");
    } else if (auto at2 = prefix.find("{folder}"); at2 != std::string::npos) {
      prefix.replace(at2, 8, folder);
    }
    const auto* error = std::get_if<rs::Error>(&reply);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, "PRIVILEGED_OPERATION_FAILED");
    EXPECT_TRUE(error->message.starts_with(prefix)) << error->message;
    EXPECT_FALSE(fs::exists(native(folder + ".zip"))) << "the helper's copy outlived a failed run";
  }
  const std::string not_zip = "C:\\Users\\tester\\Downloads\\text.zip";
  machine().write_file("drives/c/Users/tester/Downloads/text.zip", "not an archive");
  fs::remove_all(native(ROOT_TEXT));
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{not_zip, false});
  const auto* error = std::get_if<rs::Error>(&reply);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.starts_with("failed to read ZIP: ")) << error->message;
  EXPECT_TRUE(fs::is_empty(native(extraction_folder()))) << "an unreadable archive leaves its empty folder";
  EXPECT_EQ(std::distance(fs::directory_iterator(native(ROOT_TEXT)), fs::directory_iterator()), 1)
      << "only the folder stays, not the copy beside it";
  EXPECT_TRUE(machine().tool_calls().empty());
}

TEST_F(HelperDrivers, DeflatedSetupProgramsAreUnpackedRunnable) {
  const std::string text = "C:\\Users\\tester\\Downloads\\deflated.zip";
  fs::create_directories(native(text).parent_path());
  write_deflated_zip(native(text), {{"pkg/Setup.EXE", setup_program("-s -norestart")}});
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{text, false});
  const std::string folder = extraction_folder();
  EXPECT_EQ(reply, PrivilegedResponse(rs::Text{"Extracted to: " + folder + "\n\nInstaller ran silently.\n"}));
  EXPECT_EQ(read_file(native(folder + "\\pkg\\Setup.EXE")), setup_program("-s -norestart"));
}

TEST_F(HelperDrivers, AnInfBelowTheSearchDepthLeavesTheSetupProgramInCharge) {
  const std::string zip = package("deep.zip", {{.name = "1/2/3/4/5/6/x.inf", .data = "[Version]"},
                                               {.name = "setup.exe", .data = setup_program("/quiet /norestart")}});
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
  EXPECT_EQ(reply,
            PrivilegedResponse(rs::Text{"Extracted to: " + extraction_folder() + "\n\nInstaller ran silently.\n"}));
  EXPECT_TRUE(machine().tool_calls("pnputil.exe").empty());
  ASSERT_EQ(machine().tool_calls("setup.exe").size(), 1u);
}

TEST_F(HelperDrivers, UnpackingHappensInAPrivateCopyAndAPlantedLinkIsRefused) {
  const std::string zip = package("drv.zip", {{.name = "x.inf", .data = "[Version]"}});
  ASSERT_TRUE(std::holds_alternative<rs::Text>(ask(rq::InstallDriverPackage{zip, false})));
  const std::string folder = extraction_folder();
  // The helper's own copy of the package lived beside the folder only while it was unpacked.
  EXPECT_FALSE(fs::exists(native(folder + ".zip")));
  for (const std::string& text : {ROOT_TEXT, folder}) {
    struct stat info {};
    ASSERT_EQ(::lstat(native(text).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << text;
  }

  TempDir elsewhere("mk-planted");
  fs::remove_all(native(ROOT_TEXT));
  fs::create_directory_symlink(elsewhere.path(), native(ROOT_TEXT));
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
  EXPECT_EQ(reply, failed("failed to create extraction directory: Access is denied. (os error 5)"));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_EQ(machine().tool_calls().size(), 1u) << "only the first package reached pnputil";
}

TEST_F(HelperDrivers, PathChecksComeBeforeAnythingIsMade) {
  machine().write_file("drives/c/Users/tester/Downloads/driver.7z", "x");
  machine().write_file("drives/c/Users/tester/Backup/X.INF", "x");
  machine().write_file("drives/c/Users/tester/Backup/.inf", "x");
  const std::string downloads = "C:\\Users\\tester\\Downloads";
  const std::string backup = "C:\\Users\\tester\\Backup";
  struct Case {
    std::string name;
    privileged::PrivilegedRequest request;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"package is a folder", rq::InstallDriverPackage{downloads, true}, "driver package not found: " + downloads},
      {"package missing", rq::InstallDriverPackage{downloads + "\\none.zip", true},
       "driver package not found: " + downloads + "\\none.zip"},
      {"package not a zip", rq::InstallDriverPackage{downloads + "\\driver.7z", true},
       "expected .zip file: " + downloads + "\\driver.7z"},
      {"inf is a folder", rq::RestoreDriver{backup}, "file not found: " + backup},
      {"inf without a name", rq::RestoreDriver{backup + "\\.inf"}, "expected .inf file: " + backup + "\\.inf"},
      {"folder is a file", rq::InstallDrivers{backup + "\\X.INF"}, "directory not found: " + backup + "\\X.INF"},
      {"restore folder missing", rq::RestoreDriversFromFolder{backup + "\\gone"},
       "directory not found: " + backup + "\\gone"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), failed(c.error)) << c.name;
  EXPECT_FALSE(fs::exists(native(ROOT_TEXT)));
  EXPECT_TRUE(machine().tool_calls().empty());
}

TEST_F(HelperDrivers, FoldersAndInfFilesGoToPnputilAsGiven) {
  machine().write_file("drives/c/Users/tester/Backup/net/X.INF", "x");
  const std::string backup = "C:\\Users\\tester\\Backup";
  machine().script_tool("pnputil.exe", {{"answers", {{{"stdout", " out \r\n"}}}}});
  struct Case {
    std::string name;
    privileged::PrivilegedRequest request;
    std::string reply;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"install folder",
       rq::InstallDrivers{backup},
       " out \r\n",
       {"/add-driver", backup + "\\*.inf", "/subdirs", "/install"}},
      {"restore folder ending in a backslash",
       rq::RestoreDriversFromFolder{backup + "\\"},
       " out \r\n",
       {"/add-driver", backup + "\\\\*.inf", "/subdirs", "/install"}},
      {"restore one inf",
       rq::RestoreDriver{backup + "\\net\\X.INF"},
       "Driver installed successfully.\n out \r\n",
       {"/add-driver", backup + "\\net\\X.INF", "/install"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ask(cases[i].request), PrivilegedResponse(rs::Text{cases[i].reply})) << cases[i].name;
    const auto calls = machine().tool_calls("pnputil.exe");
    ASSERT_EQ(calls.size(), i + 1) << cases[i].name;
    EXPECT_EQ(arguments_of(calls[i]), cases[i].arguments) << cases[i].name;
  }

  machine().script_tool("pnputil.exe", {{"answers", {{{"stdout", "\r\nReboot required.\r\n"}, {"exit_code", 3010}}}}});
  EXPECT_EQ(ask(rq::InstallDrivers{backup}), failed("pnputil failed with status exit code: 3010: Reboot required."));
  const std::string zip = package("reboot.zip", {{.name = "silent.exe", .data = setup_program("/quiet /norestart")}});
  machine().script_tool("silent.exe", {{"answers", {{{"stderr", "busy"}, {"exit_code", 1603}}}}});
  const PrivilegedResponse reply = ask(rq::InstallDriverPackage{zip, false});
  EXPECT_EQ(reply, failed("silent install failed: " + extraction_folder() +
                          "\\silent.exe failed with status exit code: 1603: busy"));
}

}  // namespace
}  // namespace mykestrix::test
