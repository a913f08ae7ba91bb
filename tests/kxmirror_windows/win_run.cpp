#include "tests/kxmirror_windows/win_run.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "sys/win/command_line.h"
#include "sys/win/wide.h"
#include "sys/win/win32.h"

namespace kxmirror::testing {

namespace {

std::wstring wide(const std::string& utf8) { return vl_str_to_wchars(utf8.c_str()).value_or(L""); }

HANDLE inheritable_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES sa{};
  sa.nLength = sizeof(sa);
  sa.bInheritHandle = TRUE;
  return CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::filesystem::path test_folder() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return std::filesystem::path(path).parent_path();
}

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

win_run_result win_run(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const std::filesystem::path& work_dir, unsigned timeout_ms) {
  win_run_result result;
  std::vector<const char*> args;
  for (const std::string& a : argv) {
    args.push_back(a.c_str());
  }
  args.push_back(nullptr);
  std::optional<std::wstring> line = vl_command_serialize_windows(args.data());
  if (!line) {
    return result;
  }
  for (const auto& [name, value] : env) {
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
  }
  const std::filesystem::path out_file = work_dir / "stdout.txt";
  const std::filesystem::path err_file = work_dir / "stderr.txt";
  HANDLE out = inheritable_file(out_file);
  HANDLE err = inheritable_file(err_file);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  for (const auto& [name, value] : env) {
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
  }
  CloseHandle(out);
  CloseHandle(err);
  if (!ok) {
    return result;
  }
  result.started = true;
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, timeout_ms) != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(pi.hProcess, 255);
    WaitForSingleObject(pi.hProcess, 10000);
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  result.exit_code = code;
  result.out = read_text(out_file);
  result.err = read_text(err_file);
  return result;
}

}  // namespace kxmirror::testing
