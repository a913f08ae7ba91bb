#include "support/child.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kxmirror::testing {

namespace {

std::vector<char*> to_argv(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const auto& a : args) {
    out.push_back(const_cast<char*>(a.c_str()));
  }
  out.push_back(nullptr);
  return out;
}

// This environment, with the extra entries and with adb pointed at nothing, so that no
// test can start a real adb server by accident.
// This process's environment with the extra entries in force (they replace inherited ones of
// the same name). ADB points nowhere unless the extra entries name one, so that no test reaches
// a real adb by accident.
std::vector<std::string> child_env(const std::vector<std::string>& extra) {
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  std::vector<std::string> all = {"ADB=/nonexistent/adb"};
  for (const auto& e : extra) {
    all.push_back(e);
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& a : all) {
      replaced = replaced || name_of(a) == name_of(entry);
    }
    if (!replaced) {
      env.push_back(entry);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    bool later = false;
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      later = later || name_of(all[j]) == name_of(all[i]);
    }
    if (!later) {
      env.push_back(all[i]);
    }
  }
  return env;
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof(buf));
    if (r > 0) {
      out.append(buf, static_cast<std::size_t>(r));
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return out;  // end of file, or EIO once the pty's last writer closed it
    }
  }
}

}  // namespace

child_result run_child(const std::vector<std::string>& argv, const std::string& stdin_data,
                       const std::vector<std::string>& extra_env) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> env = child_env(extra_env);
  std::vector<char*> args = to_argv(argv);
  std::vector<char*> envp = to_argv(env);
  pid_t pid;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  child_result result;
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return result;
  }
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < stdin_data.size()) {
      ssize_t w = write(in[1], stdin_data.data() + done, stdin_data.size() - done);
      if (w <= 0) {
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    close(in[1]);
  });
  // A child still running after 30 s is killed, which ends the reads below: a hung child
  // fails its test with what it printed instead of holding the run.
  std::promise<void> finished;
  std::thread watchdog([pid, done = finished.get_future()] {
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) kill(pid, SIGKILL);
  });
  std::thread err_reader([&] { result.err = read_all(err[0]); });
  result.out = read_all(out[0]);
  err_reader.join();
  writer.join();
  close(out[0]);
  close(err[0]);
  int status;
  waitpid(pid, &status, 0);
  finished.set_value();
  watchdog.join();
  result.exit_code = exit_code_of(status);
  return result;
}

child_result run_in_pty(const std::vector<std::string>& argv, unsigned cols, bool stderr_to_null) {
  struct winsize ws = {};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = 24;
  std::vector<std::string> env = child_env({});
  std::vector<char*> args = to_argv(argv);
  std::vector<char*> envp = to_argv(env);
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    return {};
  }
  if (pid == 0) {
    if (stderr_to_null) {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  child_result result;
  // Read until the terminal closes; a child still running after 20 s is killed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    struct pollfd pfd = {master, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t r = read(master, buf, sizeof(buf));
    if (r > 0) {
      result.out.append(buf, static_cast<std::size_t>(r));
    } else if (!(r < 0 && errno == EINTR)) {
      break;
    }
  }
  close(master);
  int status;
  waitpid(pid, &status, 0);
  result.exit_code = exit_code_of(status);
  return result;
}

running_child start_child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
  int in[2], out[2];
  running_child child;
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) {
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<std::string> env = child_env(extra_env);
  std::vector<char*> args = to_argv(argv);
  std::vector<char*> envp = to_argv(env);
  int rc = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    child.pid = -1;
    return child;
  }
  child.in_fd = in[1];
  child.out_fd = out[0];
  return child;
}

std::string read_until(int fd, const std::string& needle, int timeout_ms) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buf[1024];
    ssize_t r = read(fd, buf, sizeof(buf));
    if (r <= 0) {
      break;
    }
    out.append(buf, static_cast<std::size_t>(r));
  }
  return out;
}

bool wait_child(pid_t pid, int timeout_ms, int* exit_code) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      *exit_code = exit_code_of(status);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace kxmirror::testing
