// The command line the client writes for CreateProcessW, checked against Windows' own readers:
// a child of ours reports what CommandLineToArgvW and the C runtime's argv make of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sys/win/command_line.h"
#include "sys/win/wide.h"
#include "sys/win/win32.h"
#include "tests/support/temp_dir.h"

namespace kxmirror {
namespace {

// What the two splitters give back after the program name.
struct SplitResult {
  std::vector<std::wstring> crt;
  std::vector<std::wstring> split;
};

std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path.substr(0, path.rfind(L'\\'));
}

std::wstring decode_units(const std::string& hex) {
  std::wstring out;
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    out += static_cast<wchar_t>(std::stoul(hex.substr(i, 4), nullptr, 16));
  }
  return out;
}

// Runs the echo child with the line written for args and reads back its report.
SplitResult run_echo(const std::vector<std::string>& args) {
  static const std::wstring child = own_folder() + L"\\kxmirror_argv_echo.exe";
  std::optional<std::string> child_utf8 = vl_str_from_wchars(child.c_str());
  EXPECT_TRUE(child_utf8);
  std::vector<const char*> argv{child_utf8->c_str()};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  std::optional<std::wstring> line = vl_command_serialize_windows(argv.data());
  EXPECT_TRUE(line);
  if (!line) {
    return {};
  }

  mykestrix::test::TempDir dir("kxmirror-argv");
  const std::filesystem::path report = dir.path() / "report.txt";
  EXPECT_TRUE(SetEnvironmentVariableW(L"KXMIRROR_ARGV_OUT", report.wstring().c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return {};
  }
  CloseHandle(info.hThread);
  // Bounded: a child that hangs fails the case instead of the run.
  DWORD waited = WaitForSingleObject(info.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, 1);
  }
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the echo child did not end within 30 s";
  EXPECT_EQ(code, 0u) << "the echo child failed";

  SplitResult result;
  std::ifstream in(report);
  std::string kind;
  while (in >> kind) {
    std::string hex;
    // An empty argument leaves nothing after the kind on its line.
    std::getline(in, hex);
    if (!hex.empty() && hex[0] == ' ') {
      hex.erase(0, 1);
    }
    (kind == "crt" ? result.crt : result.split).push_back(decode_units(hex));
  }
  return result;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
};

TEST(CommandLineWindows, BothSplittersGiveBackEveryArgument) {
  const std::vector<Case> cases = {
      {"plain words", {"devices", "-l"}},
      {"spaces inside", {"shell", "echo hello world"}},
      {"leading and trailing spaces", {" lead", "trail "}},
      {"empty strings", {"", "x", ""}},
      {"only an empty string", {""}},
      {"a quote inside", {"a\"b"}},
      {"a lone quote", {"\""}},
      {"doubled quotes", {"\"\"", "say \"\"hi\"\""}},
      {"one trailing backslash", {"C:\\folder\\"}},
      {"doubled trailing backslashes", {"C:\\folder\\\\"}},
      {"backslashes inside", {"C:\\Program Files\\adb\\adb.exe", "\\\\server\\share"}},
      {"a backslash before a quote", {"\\\"", "a\\\"b"}},
      {"two backslashes before a quote", {"\\\\\"", "x\\\\\"y"}},
      {"three backslashes before a quote", {"\\\\\\\"end"}},
      {"tabs", {"a\tb", "\t"}},
      {"non-ASCII text", {"\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 emoji"}},
      {"the device server's command",
       {"shell", "CLASSPATH=/data/local/tmp/kxmirror-server.jar", "app_process", "/", "com.kxmirror.Server", "4.0",
        "scid=1a2b3c4d", "log_level=info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> expected;
    for (const std::string& arg : c.args) {
      std::optional<std::wstring> wide = vl_str_to_wchars(arg.c_str());
      ASSERT_TRUE(wide);
      expected.push_back(*wide);
    }
    SplitResult result = run_echo(c.args);
    EXPECT_EQ(result.crt, expected) << "the C runtime's argv";
    EXPECT_EQ(result.split, expected) << "CommandLineToArgvW";
  }
}

TEST(CommandLineWindows, WritesTheQuotedForm) {
  struct Written {
    std::vector<const char*> argv;
    const char* line;
  };
  const std::vector<Written> table = {
      {{"adb", "devices", nullptr}, "\"adb\" \"devices\""},
      {{"a\"b", nullptr}, "\"a\\\"b\""},
      {{"dir\\", nullptr}, "\"dir\\\\\""},
      {{"a\\b", nullptr}, "\"a\\b\""},
      {{"", nullptr}, "\"\""},
      {{"x\\\"", nullptr}, "\"x\\\\\\\"\""},
  };
  for (const Written& w : table) {
    SCOPED_TRACE(w.line);
    EXPECT_EQ(vl_command_join_windows(w.argv.data()), w.line);
  }
}

TEST(CommandLineWindows, RefusesTextThatIsNotUtf8) {
  const char* argv[] = {"adb", "bad\xff", nullptr};
  EXPECT_FALSE(vl_command_serialize_windows(argv));
}

}  // namespace
}  // namespace kxmirror
