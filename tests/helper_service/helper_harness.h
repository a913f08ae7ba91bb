#pragma once
// The real helper program for process tests: a machine profile and pipe folder of the test's
// own, the helper started as a child with its output in files, and pipe exchanges with it.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pipe.h"
#include "privileged/protocol/messages.h"
#include "tests/support/test_machine.h"

namespace mykestrix::test {

// The helper in the product folder (mykestrix-service.exe) and its built file.
std::filesystem::path helper_program();

class HelperHarness {
 public:
  HelperHarness();
  ~HelperHarness();
  HelperHarness(const HelperHarness&) = delete;
  HelperHarness& operator=(const HelperHarness&) = delete;

  TestMachine& machine() { return machine_; }
  const std::string& pipe_name() const { return pipe_name_; }
  const std::string& token() const { return token_; }
  std::filesystem::path hwmon_path(const std::filesystem::path& relative) const;

  // <profile>/hwmon/config.json for the stand-in library.
  void configure_hwmon(const nlohmann::json& config) const;
  // Drops one WMI event text into the stand-in's events folder (written, then renamed in).
  void inject_event(const std::string& name, const std::string& text) const;

  // --pipe NAME --token TOKEN followed by `extra`.
  std::vector<std::string> args(std::vector<std::string> extra = {}) const;

 private:
  TestMachine machine_;
  TempDir pipes_;
  std::optional<std::string> saved_pipe_dir_;
  std::string pipe_name_;
  std::string token_;
};

// The helper as a child process; standard output and error land in files of `folder`.
class HelperChild {
 public:
  HelperChild(const std::vector<std::string>& args, const std::filesystem::path& folder,
              const std::string& shell_prefix = {});
  ~HelperChild();  // kills and reaps a child still running
  HelperChild(const HelperChild&) = delete;
  HelperChild& operator=(const HelperChild&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or nullopt when it has not ended within `timeout`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// Waits for a process of ours (a child, or one reparented to us) to end; its exit code.
std::optional<int> wait_exit_code(pid_t pid, std::chrono::milliseconds timeout);

// Opens the pipe, retrying while it is absent or busy, for up to `patience`.
std::expected<platform::PipeConnection, platform::SysError> open_helper_pipe(
    const std::string& name, std::chrono::milliseconds patience = std::chrono::milliseconds(10000));

// One request and its reply, as the application sends it.
std::expected<privileged::PrivilegedResponse, std::string> exchange(const std::string& name, const std::string& token,
                                                                    const privileged::PrivilegedRequest& request);
// The same, answering the reply line as it came (without the line feed).
std::expected<std::string, std::string> exchange_line(const std::string& name, const std::string& token,
                                                      const privileged::PrivilegedRequest& request);
// Raw bytes in one write, the reply line out.
std::expected<std::string, std::string> exchange_bytes(const std::string& name, const std::string& bytes);

}  // namespace mykestrix::test
