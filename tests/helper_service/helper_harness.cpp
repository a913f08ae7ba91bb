#include "tests/helper_service/helper_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/environment.h"
#include "privileged/client/token.h"
#include "privileged/protocol/pipe_io.h"
#include "tests/support/files.h"

extern char** environ;

namespace mykestrix::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path helper_program() { return fs::path(MK_PRODUCT_DIR) / "mykestrix-service.exe"; }

HelperHarness::HelperHarness()
    : pipes_("mk-helper-pipes"),
      saved_pipe_dir_(platform::get_env("MYKESTRIX_PIPE_DIR")),
      pipe_name_("mykestrix-test-" + privileged::random_uuid_v4()),
      token_(privileged::random_uuid_v4()) {
  platform::set_env("MYKESTRIX_PIPE_DIR", (pipes_.path() / "p").string());
  fs::create_directories(machine_.root() / "hwmon" / "events");
}

HelperHarness::~HelperHarness() {
  if (saved_pipe_dir_) {
    platform::set_env("MYKESTRIX_PIPE_DIR", *saved_pipe_dir_);
  } else {
    platform::unset_env("MYKESTRIX_PIPE_DIR");
  }
}

fs::path HelperHarness::hwmon_path(const fs::path& relative) const { return machine_.root() / "hwmon" / relative; }

void HelperHarness::configure_hwmon(const nlohmann::json& config) const {
  std::ofstream(hwmon_path("config.json")) << config.dump();
}

void HelperHarness::inject_event(const std::string& name, const std::string& text) const {
  const fs::path hidden = hwmon_path("events") / ("." + name);
  std::ofstream(hidden, std::ios::binary) << text;
  fs::rename(hidden, hwmon_path("events") / name);
}

std::vector<std::string> HelperHarness::args(std::vector<std::string> extra) const {
  std::vector<std::string> all = {"--pipe", pipe_name_, "--token", token_};
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

HelperChild::HelperChild(const std::vector<std::string>& args, const fs::path& folder, const std::string& shell_prefix)
    : out_(folder / ("helper-" + std::to_string(::getpid()) + "-" + privileged::random_uuid_v4() + ".out")),
      err_(fs::path(out_).replace_extension(".err")) {
  std::vector<std::string> argv;
  if (shell_prefix.empty()) {
    argv.push_back(helper_program().string());
    argv.insert(argv.end(), args.begin(), args.end());
  } else {
    // A shell sets limits first, then becomes the helper.
    std::string line = shell_prefix + " exec \"$0\" \"$@\"";
    argv = {"/bin/sh", "-c", line, helper_program().string()};
    argv.insert(argv.end(), args.begin(), args.end());
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const int rc = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

HelperChild::~HelperChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> HelperChild::wait_for_exit(std::chrono::milliseconds timeout) {
  auto code = wait_exit_code(pid_, timeout);
  if (code) pid_ = -1;
  return code;
}

std::string HelperChild::stdout_text() const { return read_file(out_); }
std::string HelperChild::stderr_text() const { return read_file(err_); }

std::optional<int> wait_exit_code(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

std::expected<platform::PipeConnection, platform::SysError> open_helper_pipe(const std::string& name,
                                                                             std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Every read ends within a bound, so a reply that never comes fails the test; the bound
    // leaves room for the slow requests (a driver package's setup run) on a loaded machine
    // under the sanitizers.
    auto pipe = platform::pipe_open(name, {.read_timeout = std::chrono::seconds(30)});
    if (pipe) return pipe;
    const auto code = pipe.error().code;
    const bool retry = code == platform::ERROR_FILE_NOT_FOUND || code == platform::ERROR_PIPE_BUSY;
    if (!retry || std::chrono::steady_clock::now() >= deadline) return pipe;
    std::this_thread::sleep_for(20ms);
  }
}

std::expected<privileged::PrivilegedResponse, std::string> exchange(const std::string& name, const std::string& token,
                                                                    const privileged::PrivilegedRequest& request) {
  auto pipe = open_helper_pipe(name);
  if (!pipe) return std::unexpected(pipe.error().display());
  if (auto sent = privileged::write_request(*pipe, token, request); !sent)
    return std::unexpected(sent.error().display());
  auto reply = privileged::read_response(*pipe);
  if (!reply) return std::unexpected(reply.error().message);
  return std::move(*reply);
}

std::expected<std::string, std::string> exchange_line(const std::string& name, const std::string& token,
                                                      const privileged::PrivilegedRequest& request) {
  auto pipe = open_helper_pipe(name);
  if (!pipe) return std::unexpected(pipe.error().display());
  if (auto sent = privileged::write_request(*pipe, token, request); !sent)
    return std::unexpected(sent.error().display());
  auto line = pipe->read_line(1 << 24);
  if (!line) return std::unexpected(line.error().display());
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return std::move(*line);
}

std::expected<std::string, std::string> exchange_bytes(const std::string& name, const std::string& bytes) {
  auto pipe = open_helper_pipe(name);
  if (!pipe) return std::unexpected(pipe.error().display());
  if (auto sent = pipe->write_all(bytes); !sent) return std::unexpected(sent.error().display());
  auto line = pipe->read_line(1 << 24);
  if (!line) return std::unexpected(line.error().display());
  if (!line->empty() && line->back() == '\n') line->pop_back();
  return std::move(*line);
}

}  // namespace mykestrix::test
