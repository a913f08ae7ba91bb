// The fork/exec core of the process facility, and the facts of this machine that the program
// lookup (platform/common/program_lookup.cpp) asks for.
#include "platform/linux/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <system_error>

#include "platform/common/program_lookup.h"
#include "platform/common/text_util.h"
#include "platform/linux/environment_linux.h"
#include "platform/linux/sys_error_linux.h"
#include "platform/machine.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

using detail::iequals;
using program_lookup_detail::with_subject;

// The facts of this machine that the program lookup asks for.
namespace program_lookup_detail {

std::string system_folder() { return known_folder(KnownFolder::System32); }

bool is_program_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

const char PATH_LIST_SEPARATOR = ':';

fs::path path_folder_file(std::string_view folder, std::string_view file) {
  return fs::path(std::string(folder)) / file;
}

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace program_lookup_detail

namespace detail {

namespace {

std::string env_name(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

void drop_env(std::vector<std::string>& env, std::string_view name) {
  std::erase_if(env, [&](const std::string& entry) { return iequals(env_name(entry), name); });
}

// What the child reports through the status pipe when it cannot run the program.
struct ChildFailure {
  int stage;  // 1: working folder, 2: exec
  int err;
};

int max_fd_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > 65536) return 65536;
  return static_cast<int>(lim.rlim_cur);
}

struct ExecArgs {
  const char* path;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* cwd;
  int max_fd;
};

ExecArgs exec_args(const SpawnPlan& plan) {
  ExecArgs args{plan.path.c_str(), {}, {}, plan.cwd.empty() ? nullptr : plan.cwd.c_str(), max_fd_limit()};
  for (const std::string& a : plan.argv) args.argv.push_back(const_cast<char*>(a.c_str()));
  args.argv.push_back(nullptr);
  for (const std::string& e : plan.env) args.envp.push_back(const_cast<char*>(e.c_str()));
  args.envp.push_back(nullptr);
  return args;
}

void report_failure(int report_fd, int stage) {
  ChildFailure failure{stage, errno};
  [[maybe_unused]] auto n = ::write(report_fd, &failure, sizeof failure);
}

// Runs in the forked child: async-signal-safe calls only.
[[noreturn]] void exec_in_child(const ExecArgs& args, const ChildFds& fds, int report_fd, int devnull,
                                bool new_session) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  if (new_session) setsid();

  // Lift every descriptor above the target numbers first so the dup2 calls below cannot
  // overwrite one another.
  constexpr int FLOOR = 5;
  int in = fcntl(fds.in >= 0 ? fds.in : devnull, F_DUPFD_CLOEXEC, FLOOR);
  int out = fds.out >= 0 ? fcntl(fds.out, F_DUPFD_CLOEXEC, FLOOR) : -1;
  int err = fds.err >= 0 ? fcntl(fds.err, F_DUPFD_CLOEXEC, FLOOR) : -1;
  int exit_fd = fds.exit_code_fd >= 0 ? fcntl(fds.exit_code_fd, F_DUPFD_CLOEXEC, FLOOR) : -1;
  int report = fcntl(report_fd, F_DUPFD_CLOEXEC, FLOOR);
  if (in < 0 || report < 0 || (fds.out >= 0 && out < 0) || (fds.err >= 0 && err < 0) ||
      (fds.exit_code_fd >= 0 && exit_fd < 0)) {
    report_failure(report >= 0 ? report : report_fd, 2);
    _exit(127);
  }
  dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  if (err >= 0) dup2(err, 2);
  if (exit_fd >= 0) {
    dup2(exit_fd, CHILD_EXIT_CODE_FD);
  } else {
    close(CHILD_EXIT_CODE_FD);
  }
  dup3(report, 4, O_CLOEXEC);
  report = 4;
  if (close_range(FLOOR, ~0U, 0) != 0) {
    for (int fd = FLOOR; fd < args.max_fd; ++fd) close(fd);
  }
  if (args.cwd && chdir(args.cwd) != 0) {
    report_failure(report, 1);
    _exit(127);
  }
  execve(args.path, args.argv.data(), args.envp.data());
  report_failure(report, 2);
  _exit(127);
}

SysError failure_error(const ChildFailure& failure, const SpawnPlan& plan) {
  if (failure.stage == 1) return with_subject(sys_error(ERROR_PATH_NOT_FOUND), plan.cwd);
  SysError err = sys_error_from_errno(failure.err);
  return with_subject(err, plan.path);
}

// Reads the child's status pipe to its end: nothing means the program runs.
std::optional<ChildFailure> read_failure(int fd) {
  ChildFailure failure{};
  std::size_t got = 0;
  while (got < sizeof failure) {
    ssize_t n = ::read(fd, reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof failure) return std::nullopt;
  return failure;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

std::expected<SpawnPlan, SysError> make_spawn_plan(const ProcessOptions& options) {
  auto path = resolve_program(options.program);
  if (!path) return std::unexpected(path.error());
  SpawnPlan plan;
  plan.path = path->string();
  plan.argv.push_back(options.program);
  plan.argv.insert(plan.argv.end(), options.args.begin(), options.args.end());

  if (!options.working_dir.empty()) {
    fs::path cwd = to_native(options.working_dir);
    std::error_code ec;
    if (!fs::is_directory(cwd, ec))
      return std::unexpected(with_subject(sys_error(ERROR_PATH_NOT_FOUND), options.working_dir));
    plan.cwd = cwd.string();
  }

  plan.env = environment_snapshot();
  // A relative profile folder would mean another folder in a child with its own working folder.
  for (std::string& entry : plan.env) {
    if (entry.starts_with("MYKESTRIX_MACHINE=") && entry.size() > 18 && entry[18] != '/') {
      entry = "MYKESTRIX_MACHINE=" + machine_root().string();
    }
  }
  for (const std::string& name : options.env_remove) drop_env(plan.env, name);
  drop_env(plan.env, "MYKESTRIX_CREATION_FLAGS");
  drop_env(plan.env, "MYKESTRIX_EXIT_CODE_FD");
  for (const auto& [name, value] : options.env_set) {
    if (name.empty() || name.find('=') != std::string::npos) {
      return std::unexpected(with_subject(sys_error(ERROR_INVALID_PARAMETER), "environment name " + name));
    }
    drop_env(plan.env, name);
    plan.env.push_back(name + "=" + value);
  }
  plan.env.push_back(fmt::format("MYKESTRIX_CREATION_FLAGS=0x{:08X}", options.creation_flags));
  return plan;
}

std::expected<pid_t, SysError> spawn_child(const SpawnPlan& plan, const ChildFds& fds) {
  SpawnPlan with_exit = plan;
  if (fds.exit_code_fd >= 0) {
    with_exit.env.push_back(fmt::format("MYKESTRIX_EXIT_CODE_FD={},{}", CHILD_EXIT_CODE_FD, ::getpid()));
  }
  const ExecArgs args = exec_args(with_exit);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(sys_error_from_errno(errno));
  Fd report_read(report[0]), report_write(report[1]);
  Fd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(sys_error_from_errno(errno));
  if (pid == 0) exec_in_child(args, fds, report_write.get(), devnull.get(), false);
  report_write.reset();
  if (auto failure = read_failure(report_read.get())) {
    wait_for(pid);
    return std::unexpected(failure_error(*failure, plan));
  }
  return pid;
}

std::expected<pid_t, SysError> spawn_orphan(const SpawnPlan& plan, const ChildFds& fds) {
  const ExecArgs args = exec_args(plan);
  int report[2], pid_pipe[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(sys_error_from_errno(errno));
  Fd report_read(report[0]), report_write(report[1]);
  if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return std::unexpected(sys_error_from_errno(errno));
  Fd pid_read(pid_pipe[0]), pid_write(pid_pipe[1]);
  Fd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));

  const pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(sys_error_from_errno(errno));
  if (middle == 0) {
    // The middle process only forks the program and tells its pid; when it ends, the
    // program is adopted by init, so nobody here has to reap it.
    const pid_t child = ::fork();
    if (child == 0) exec_in_child(args, fds, report_write.get(), devnull.get(), true);
    const long long value = child < 0 ? -static_cast<long long>(errno) : child;
    [[maybe_unused]] auto n = ::write(pid_write.get(), &value, sizeof value);
    _exit(0);
  }
  report_write.reset();
  pid_write.reset();
  long long value = 0;
  ssize_t n;
  do {
    n = ::read(pid_read.get(), &value, sizeof value);
  } while (n < 0 && errno == EINTR);
  wait_for(middle);
  if (n != static_cast<ssize_t>(sizeof value)) return std::unexpected(sys_error_from_errno(ECHILD));
  if (value < 0) return std::unexpected(sys_error_from_errno(static_cast<int>(-value)));
  if (auto failure = read_failure(report_read.get())) return std::unexpected(failure_error(*failure, plan));
  return static_cast<pid_t>(value);
}

}  // namespace detail

}  // namespace mykestrix::platform
