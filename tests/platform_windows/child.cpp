#include "tests/platform_windows/child.h"

#include <gtest/gtest.h>
#include "platform/windows/win32.h"

#include <atomic>
#include <vector>

#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace mykestrix::test {

namespace {

// CreateProcessW for the tests' children. Under a heavy load wine now and then answers a start
// with ERROR_INTERNAL_ERROR (1359) although the program and its arguments are sound; that is
// the test machine's hiccup, not the code under test, so the start is tried again a few times.
BOOL start_child(std::vector<wchar_t>& text, BOOL inherit, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  for (int attempt = 0;; ++attempt) {
    if (::CreateProcessW(nullptr, text.data(), nullptr, nullptr, inherit, platform::CREATE_NO_WINDOW, nullptr, nullptr,
                         &startup, &process)) {
      return TRUE;
    }
    if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) return FALSE;
    ::Sleep(200);
  }
}

}  // namespace

ChildResult run_child(const std::wstring& command_line, std::chrono::seconds limit) {
  TempDir folder("mk-child");
  const auto output_file = folder.path() / "output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = ::CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make " << output_file << ": error " << ::GetLastError();
    return {};
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  std::vector<wchar_t> text(command_line.begin(), command_line.end());
  text.push_back(L'\0');
  const BOOL started = start_child(text, TRUE, startup, process);
  const DWORD start_error = ::GetLastError();
  ::CloseHandle(output);
  if (!started) {
    ADD_FAILURE() << "cannot start a child: error " << start_error;
    return {};
  }
  ChildResult result;
  const auto millis = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  if (::WaitForSingleObject(process.hProcess, millis) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 5000);
    ADD_FAILURE() << "a child was still running after " << limit.count() << " s";
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = code;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  result.output = read_file(output_file);
  return result;
}

RunningChild::RunningChild(const std::wstring& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::vector<wchar_t> text(command_line.begin(), command_line.end());
  text.push_back(L'\0');
  if (!start_child(text, FALSE, startup, process)) {
    ADD_FAILURE() << "cannot start a child: error " << ::GetLastError();
    return;
  }
  ::CloseHandle(process.hThread);
  process_ = process.hProcess;
}

RunningChild::~RunningChild() {
  if (!process_) return;
  if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) kill();
  ::CloseHandle(process_);
}

std::uint32_t RunningChild::pid() const { return process_ ? ::GetProcessId(process_) : 0; }

std::uint32_t RunningChild::wait(std::chrono::seconds limit) {
  if (!process_) return 0;
  const auto millis = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count());
  if (::WaitForSingleObject(process_, millis) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "a child was still running after " << limit.count() << " s";
    kill();
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

void RunningChild::kill() {
  if (!process_) return;
  ::TerminateProcess(process_, 9);
  if (::WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) ADD_FAILURE() << "a killed child did not end in 30 s";
}

std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

std::wstring quoted(const std::filesystem::path& path) { return L"\"" + path.wstring() + L"\""; }

std::string unique_name(const std::string& prefix) {
  static std::atomic<int> count{0};
  return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
}

}  // namespace mykestrix::test
