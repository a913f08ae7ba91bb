// Child processes on this machine: posix_spawn with pipes, waits that leave the child unreaped
// until its handle is released.

#include "util/process.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "util/log.h"

extern char** environ;

namespace kxmirror {

namespace {

struct spawn_setup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ok = false;
  bool attr_ok = false;

  ~spawn_setup() {
    if (actions_ok) {
      posix_spawn_file_actions_destroy(&actions);
    }
    if (attr_ok) {
      posix_spawnattr_destroy(&attr);
    }
  }
};

void close_pair(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] != -1) {
      close(fds[i]);
      fds[i] = -1;
    }
  }
}

// Gives the child the end `child_end` of the pipe (or /dev/null, or nothing) as descriptor fd.
bool setup_stream(posix_spawn_file_actions_t* actions, int fd, bool piped, int child_end, bool suppressed,
                  int open_flags) {
  if (piped) {
    return posix_spawn_file_actions_adddup2(actions, child_end, fd) == 0;
  }
  if (suppressed) {
    return posix_spawn_file_actions_addopen(actions, fd, "/dev/null", open_flags, 0) == 0;
  }
  return true;
}

vl_exit_code exit_code_of(int status_kind, int status) {
  if (status_kind == CLD_EXITED) {
    return static_cast<vl_exit_code>(status);
  }
  // Killed by a signal: a terminated child reports 1.
  return 1;
}

}  // namespace

vl_process_result vl_process_execute_p(const char* const argv[], vl_pid* pid, unsigned flags, vl_pipe* pin,
                                       vl_pipe* pout, vl_pipe* perr) {
  // Parent ends are close-on-exec, so no other child ever inherits them.
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if ((pin && pipe2(in, O_CLOEXEC)) || (pout && pipe2(out, O_CLOEXEC)) || (perr && pipe2(err, O_CLOEXEC))) {
    perror("pipe");
    close_pair(in);
    close_pair(out);
    close_pair(err);
    return VL_PROCESS_ERROR_GENERIC;
  }

  spawn_setup setup;
  setup.actions_ok = posix_spawn_file_actions_init(&setup.actions) == 0;
  setup.attr_ok = posix_spawnattr_init(&setup.attr) == 0;
  bool ok = setup.actions_ok && setup.attr_ok;
  // The child's standard input is empty unless it is piped.
  ok = ok && setup_stream(&setup.actions, STDIN_FILENO, pin, in[0], true, O_RDONLY);
  ok = ok && setup_stream(&setup.actions, STDOUT_FILENO, pout, out[1], flags & VL_PROCESS_NO_STDOUT, O_WRONLY);
  ok = ok && setup_stream(&setup.actions, STDERR_FILENO, perr, err[1], flags & VL_PROCESS_NO_STDERR, O_WRONLY);
  if (ok) {
    // The client may block or ignore signals (SIGINT is taken by a thread, SIGPIPE is
    // ignored); children start with the ordinary mask and dispositions.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    ok = posix_spawnattr_setsigmask(&setup.attr, &empty) == 0 &&
         posix_spawnattr_setsigdefault(&setup.attr, &defaults) == 0 &&
         posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  if (!ok) {
    LOG_OOM();
    close_pair(in);
    close_pair(out);
    close_pair(err);
    return VL_PROCESS_ERROR_GENERIC;
  }

  pid_t child = -1;
  int ret = posix_spawnp(&child, argv[0], &setup.actions, &setup.attr, const_cast<char* const*>(argv), environ);
  // The child's ends belong to the child now (or to nobody on failure).
  if (in[0] != -1) {
    close(in[0]);
  }
  if (out[1] != -1) {
    close(out[1]);
  }
  if (err[1] != -1) {
    close(err[1]);
  }
  if (ret != 0) {
    LOGE("posix_spawnp() error %d: %s", ret, std::strerror(ret));
    if (in[1] != -1) {
      close(in[1]);
    }
    if (out[0] != -1) {
      close(out[0]);
    }
    if (err[0] != -1) {
      close(err[0]);
    }
    return ret == ENOENT ? VL_PROCESS_ERROR_MISSING_BINARY : VL_PROCESS_ERROR_GENERIC;
  }

  if (pin) {
    *pin = in[1];
  }
  if (pout) {
    *pout = out[0];
  }
  if (perr) {
    *perr = err[0];
  }
  *pid = child;
  return VL_PROCESS_SUCCESS;
}

vl_exit_code vl_process_wait(vl_pid pid, bool close) {
  siginfo_t info;
  int options = WEXITED;
  if (!close) {
    options |= WNOWAIT;
  }
  for (;;) {
    std::memset(&info, 0, sizeof(info));
    if (waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0) {
      break;
    }
    if (errno != EINTR) {
      return VL_EXIT_CODE_NONE;
    }
  }
  return exit_code_of(info.si_code, info.si_status);
}

bool vl_process_terminate(vl_pid pid) {
  // The child is not reaped before its handle is released, so the id cannot be reused yet.
  return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

void vl_process_close(vl_pid pid) {
  int status;
  while (waitpid(static_cast<pid_t>(pid), &status, 0) == -1 && errno == EINTR) {}
}

std::ptrdiff_t vl_pipe_read(vl_pipe pipe, char* data, std::size_t len) {
  for (;;) {
    ssize_t r = read(static_cast<int>(pipe), data, len);
    if (r >= 0 || errno != EINTR) {
      return r;
    }
  }
}

void vl_pipe_close(vl_pipe pipe) {
  if (close(static_cast<int>(pipe))) {
    LOGW("Cannot close pipe");
  }
}

}  // namespace kxmirror
