// shell_execute against a real child of ours: the child writes down the id, window state,
// working folder and arguments it got. Elevation is read from the real token.
#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include <sstream>
#include <vector>

#include "platform/elevation.h"
#include "platform/sys_error.h"
#include "platform/windows/elevation_windows.h"
#include "platform/windows/wide.h"
#include "tests/platform_windows/shell_peer.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::platform {
namespace {

using windows::from_wide;

struct Report {
  std::uint32_t pid = 0;
  std::string show;
  std::string folder;
  std::vector<std::string> args;
};

Report read_report(const std::filesystem::path& file) {
  std::istringstream in(test::read_file(file));
  Report report;
  std::string line;
  std::getline(in, line);
  report.pid = static_cast<std::uint32_t>(std::stoul(line));
  std::getline(in, report.show);
  std::getline(in, report.folder);
  while (std::getline(in, line)) report.args.push_back(line);
  return report;
}

bool under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

TEST(WindowsShellExecute, StartsTheProgramAndAnswersTheIdItRunsUnder) {
  struct Case {
    const char* verb;
    bool hidden;
    const char* show;
  };
  const Case cases[] = {
      {"open", true, "hide"},  {"open", false, "show 1"},  {"", true, "hide"},
      {"runas", true, "hide"}, {"runas", false, "show 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("verb [") + c.verb + "], hidden " + (c.hidden ? "yes" : "no"));
    test::TempDir folder("mk-shell \xc3\xa9t\xc3\xa9");
    const auto report_file = folder.path() / "report.txt";
    ShellExecuteRequest request;
    request.verb = c.verb;
    request.file = from_wide(test::shell_peer().native());
    request.parameters = "report \"" + from_wide(report_file.native()) + "\" \"two words\" plain \"\xc3\xbc\"";
    request.directory = from_wide(folder.path().native());
    request.show_hidden = c.hidden;
    auto pid = shell_execute(request);
    ASSERT_TRUE(pid) << pid.error().code << " " << pid.error().message;
    ASSERT_NE(*pid, 0u) << "a program was started";
    ASSERT_TRUE(test::ended_within(*pid)) << "the child did not end within 30 s";
    ASSERT_TRUE(std::filesystem::exists(report_file)) << "the child wrote no report";
    const Report report = read_report(report_file);
    EXPECT_EQ(report.pid, *pid) << "the answer is the child's own process id";
    EXPECT_EQ(report.show, c.show);
    EXPECT_EQ(report.folder, request.directory);
    EXPECT_EQ(report.args, (std::vector<std::string>{"two words", "plain", "\xc3\xbc"}));
  }
}

TEST(WindowsShellExecute, NothingToStartAnswersWhatIsMissing) {
  test::TempDir folder("mk-shell-missing");
  struct Case {
    std::string file;
    std::int32_t code;
  };
  const Case cases[] = {
      {folder.file("no-such-program.exe"), SE_ERR_FNF},
      {"", SE_ERR_FNF},
      {"mk-no-such-tool-anywhere", SE_ERR_FNF},
      {folder.file("no-such-folder\\program.exe"), SE_ERR_PNF},
  };
  for (const char* verb : {"runas", "open"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(verb) + " [" + c.file + "]");
      ShellExecuteRequest request;
      request.verb = verb;
      request.file = c.file;
      request.show_hidden = true;
      auto pid = shell_execute(request);
      ASSERT_FALSE(pid) << "started " << *pid;
      EXPECT_EQ(pid.error().code, c.code) << pid.error().message;
      EXPECT_FALSE(pid.error().message.empty());
    }
  }
}

// A declined elevation prompt cannot be shown under wine (it elevates every process without
// asking), so the reading of each failure is checked as ShellExecuteW gives it.
TEST(WindowsShellExecute, FailuresReadAsShellExecuteResultsDeclinedPromptIncludedWhichWineNeverShows) {
  struct Case {
    std::uint32_t error;
    std::intptr_t inst_app;
    std::int32_t result;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 0, SE_ERR_FNF},
      {ERROR_PATH_NOT_FOUND, 0, SE_ERR_PNF},
      {ERROR_ACCESS_DENIED, 0, SE_ERR_ACCESSDENIED},
      {ERROR_CANCELLED, 0, SE_ERR_ACCESSDENIED},
      {ERROR_NOT_ENOUGH_MEMORY, 0, 8},
      {ERROR_OUTOFMEMORY, 0, 8},
      {ERROR_BAD_FORMAT, 0, 11},
      {ERROR_SHARING_VIOLATION, 0, 26},
      {ERROR_NO_ASSOCIATION, 42, SE_ERR_NOASSOC},
      {ERROR_DDE_FAIL, 0, 29},
      {ERROR_DLL_NOT_FOUND, 0, 32},
      {ERROR_INVALID_FUNCTION, 27, 27},
      {ERROR_INVALID_FUNCTION, 12345, SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows::shell_execute_result(c.error, c.inst_app), c.result)
        << "error " << c.error << ", hInstApp " << c.inst_app;
  }
}

TEST(WindowsElevation, ReadFromTheTokenWhichWineMarksElevatedForEveryProcess) {
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  TOKEN_ELEVATION_TYPE type{};
  DWORD size = 0;
  const BOOL read = ::GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size);
  ::CloseHandle(token);
  ASSERT_TRUE(read);
  // A split token's full half is elevated and its limited half is not; an unsplit one is
  // elevated when it is an administrator's.
  if (type == TokenElevationTypeFull) {
    EXPECT_TRUE(process_is_elevated());
  }
  if (type == TokenElevationTypeLimited) {
    EXPECT_FALSE(process_is_elevated());
  }
  if (under_wine()) {
    EXPECT_TRUE(process_is_elevated()) << "wine runs every process with an elevated token";
  }
}

}  // namespace
}  // namespace mykestrix::platform
