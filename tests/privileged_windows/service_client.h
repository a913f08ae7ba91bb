#pragma once
// The Windows helper from the outside, with nothing of ours between the test and the system: the
// helper started by CreateProcessW with its output in a file, and a pipe client made of
// CreateFileW, WriteFile and overlapped ReadFile. Every wait is bounded.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mykestrix::test {

// The helper as the product folder holds it.
std::filesystem::path service_program();

// One run of the helper. Ended (TerminateProcess) when the object goes if it still runs.
class ServiceProcess {
 public:
  // Starts the helper with these arguments after the program name; `environment` entries
  // ("NAME=value") are added to the test's own.
  explicit ServiceProcess(const std::vector<std::wstring>& args, const std::vector<std::wstring>& environment = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  std::uint32_t pid() const;
  // The exit code, or nullopt when it still runs after `limit`.
  std::optional<std::uint32_t> wait_for_exit(std::chrono::milliseconds limit);
  // What it wrote to standard output and error.
  std::string output() const;

 private:
  TempDir folder_{"mk-service"};
  void* process_ = nullptr;
};

// One client connection to \\.\pipe\<name>.
class RawPipe {
 public:
  // Opens the pipe, retrying while it is absent or all instances are busy, for `patience`.
  static std::optional<RawPipe> open(const std::string& name,
                                     std::chrono::milliseconds patience = std::chrono::seconds(15));
  // One CreateFileW: the pipe, or the error GetLastError gave.
  static std::optional<RawPipe> open_once(const std::string& name, std::uint32_t& error);

  RawPipe(RawPipe&& other) noexcept;
  RawPipe& operator=(RawPipe&& other) noexcept;
  ~RawPipe();

  bool write(const std::string& bytes);
  // Bytes up to and without the first "\n"; nullopt when the pipe ends or `limit` passes first.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(15));

 private:
  explicit RawPipe(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
  std::string pending_;
};

// The request line of the helper's protocol, as the application writes it.
std::string request_line(const std::string& token, const std::string& request_json);

// Opens the pipe, writes one line and answers the reply line.
std::optional<std::string> exchange_line(const std::string& pipe_name, const std::string& line);

}  // namespace mykestrix::test
