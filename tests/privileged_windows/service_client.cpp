#include "tests/privileged_windows/service_client.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "platform/windows/win32.h"
#include "tests/platform_windows/child.h"
#include "tests/support/files.h"

namespace mykestrix::test {
namespace {

std::wstring wide(const std::string& text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

DWORD millis(std::chrono::milliseconds d) { return static_cast<DWORD>(d.count()); }

// The test's environment block with `extra` added, for CreateProcessW.
std::vector<wchar_t> environment_block(const std::vector<std::wstring>& extra) {
  std::vector<wchar_t> block;
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    block.insert(block.end(), entry, entry + std::wcslen(entry) + 1);
  }
  ::FreeEnvironmentStringsW(own);
  for (const auto& entry : extra) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

}  // namespace

std::filesystem::path service_program() { return program_folder() / MK_SERVICE_FOLDER / "mykestrix-service.exe"; }

ServiceProcess::ServiceProcess(const std::vector<std::wstring>& args, const std::vector<std::wstring>& environment) {
  const auto output_file = folder_.path() / "output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE output = ::CreateFileW(output_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot make " << output_file << ": error " << ::GetLastError();
    return;
  }
  std::wstring command_line = quoted(service_program());
  for (const auto& arg : args) command_line += L" " + (arg.find(L' ') == std::wstring::npos ? arg : L"\"" + arg + L"\"");
  std::vector<wchar_t> text(command_line.begin(), command_line.end());
  text.push_back(L'\0');
  std::vector<wchar_t> block = environment_block(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  const BOOL ok = ::CreateProcessW(nullptr, text.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | platform::CREATE_NO_WINDOW,
                                   block.data(), nullptr, &startup, &process);
  const DWORD error = ::GetLastError();
  ::CloseHandle(output);
  if (!ok) {
    ADD_FAILURE() << "cannot start " << service_program() << ": error " << error;
    return;
  }
  ::CloseHandle(process.hThread);
  process_ = process.hProcess;
}

ServiceProcess::~ServiceProcess() {
  if (!process_) return;
  if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_, 9);
    ::WaitForSingleObject(process_, 30000);
  }
  ::CloseHandle(process_);
}

std::uint32_t ServiceProcess::pid() const { return process_ ? ::GetProcessId(process_) : 0; }

std::optional<std::uint32_t> ServiceProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (!process_ || ::WaitForSingleObject(process_, millis(limit)) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

std::string ServiceProcess::output() const { return read_file(folder_.path() / "output.txt"); }

std::optional<RawPipe> RawPipe::open_once(const std::string& name, std::uint32_t& error) {
  const std::wstring path = L"\\\\.\\pipe\\" + wide(name);
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = ::GetLastError();
    return std::nullopt;
  }
  error = 0;
  return RawPipe(handle);
}

std::optional<RawPipe> RawPipe::open(const std::string& name, std::chrono::milliseconds patience) {
  const std::wstring path = L"\\\\.\\pipe\\" + wide(name);
  const auto until = std::chrono::steady_clock::now() + patience;
  for (;;) {
    std::uint32_t error = 0;
    if (auto pipe = open_once(name, error)) return pipe;
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "the pipe " << name << " did not open within " << patience.count() << " ms: error " << error;
      return std::nullopt;
    }
    if (error == 231 /* ERROR_PIPE_BUSY */) {
      ::WaitNamedPipeW(path.c_str(), 200);
    } else {
      ::Sleep(20);
    }
  }
}

RawPipe::RawPipe(RawPipe&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)), pending_(std::move(other.pending_)) {}

RawPipe& RawPipe::operator=(RawPipe&& other) noexcept {
  if (this != &other) {
    if (handle_) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

RawPipe::~RawPipe() {
  if (handle_) ::CloseHandle(handle_);
}

bool RawPipe::write(const std::string& bytes) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  BOOL ok = ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
  if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
    if (::WaitForSingleObject(overlapped.hEvent, 15000) != WAIT_OBJECT_0) ::CancelIo(handle_);
    ok = ::GetOverlappedResult(handle_, &overlapped, &written, TRUE);
  } else if (ok) {
    ok = ::GetOverlappedResult(handle_, &overlapped, &written, TRUE);
  }
  ::CloseHandle(overlapped.hEvent);
  return ok && written == bytes.size();
}

std::optional<std::string> RawPipe::read_line(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    char buffer[4096];
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD got = 0;
    BOOL ok = ::ReadFile(handle_, buffer, sizeof buffer, nullptr, &overlapped);
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
      if (::WaitForSingleObject(overlapped.hEvent, millis(left)) != WAIT_OBJECT_0) ::CancelIo(handle_);
      ok = ::GetOverlappedResult(handle_, &overlapped, &got, TRUE);
    } else if (ok) {
      ok = ::GetOverlappedResult(handle_, &overlapped, &got, TRUE);
    }
    ::CloseHandle(overlapped.hEvent);
    if (!ok || got == 0) return std::nullopt;
    pending_.append(buffer, got);
  }
}

std::string request_line(const std::string& token, const std::string& request_json) {
  return nlohmann::json{{"token", token}, {"request", nlohmann::json::parse(request_json)}}.dump() + "\n";
}

std::optional<std::string> exchange_line(const std::string& pipe_name, const std::string& line) {
  auto pipe = RawPipe::open(pipe_name);
  if (!pipe || !pipe->write(line)) return std::nullopt;
  return pipe->read_line();
}

}  // namespace mykestrix::test
