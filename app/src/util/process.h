#pragma once
// Child processes: start from an argument vector, read their output through pipes, wait for
// them, terminate them, and watch one from a thread of its own.
//
// A process handle stays valid until vl_process_close (or a wait that releases it): waiting
// without release leaves the child unreaped, so terminating it afterwards can never hit a
// reused process id.

#include <cstddef>
#include <cstdint>

#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

// A process and a pipe end as the system names them (sys/<os>/process.cpp: a process id and a
// descriptor on Unix, handles on Windows), kept in an integer wide enough for either.
using vl_pid = std::intptr_t;
using vl_pipe = std::intptr_t;
using vl_exit_code = std::uint32_t;

inline constexpr vl_pid VL_PROCESS_NONE = -1;
inline constexpr vl_pipe VL_PIPE_NONE = -1;
// The exit code could not be read.
inline constexpr vl_exit_code VL_EXIT_CODE_NONE = static_cast<vl_exit_code>(-1);

enum vl_process_result {
  VL_PROCESS_SUCCESS,
  VL_PROCESS_ERROR_GENERIC,
  VL_PROCESS_ERROR_MISSING_BINARY,
};

// Start flags: the child's standard output or error is discarded.
inline constexpr unsigned VL_PROCESS_NO_STDOUT = 1;
inline constexpr unsigned VL_PROCESS_NO_STDERR = 2;

// Starts argv[0] (searched on the path) with the arguments of argv, which ends with nullptr.
// Each non-null pipe output asks for a pipe to that standard stream of the child and receives
// the parent's end. Streams neither piped nor suppressed are shared with this process; the
// child's standard input is empty unless piped.
vl_process_result vl_process_execute_p(const char* const argv[], vl_pid* pid, unsigned flags, vl_pipe* pin,
                                       vl_pipe* pout, vl_pipe* perr);
// The same without pipes.
vl_process_result vl_process_execute(const char* const argv[], vl_pid* pid, unsigned flags);

// Waits for the process to end and returns its exit code (1 for a terminated child); with
// close the handle is released afterwards.
vl_exit_code vl_process_wait(vl_pid pid, bool close);
// Ends the process; whoever waits for it then sees exit code 1.
bool vl_process_terminate(vl_pid pid);
// Releases the handle (reaps the child). The process must have ended.
void vl_process_close(vl_pid pid);

std::ptrdiff_t vl_pipe_read(vl_pipe pipe, char* data, std::size_t len);
// Reads until len bytes arrived or a read returns 0 or less. Returns the total, or, when
// nothing was read, the last read's result.
std::ptrdiff_t vl_pipe_read_all(vl_pipe pipe, char* data, std::size_t len);
void vl_pipe_close(vl_pipe pipe);

struct vl_process_listener {
  void (*on_terminated)(void* userdata);
};

struct vl_process_observer {
  vl_pid pid = VL_PROCESS_NONE;
  vl_mutex mutex;
  vl_cond cond;
  bool terminated = false;
  vl_thread thread;
  const vl_process_listener* listener = nullptr;
  void* listener_userdata = nullptr;
};

// Starts the thread "vistrel-proc" that waits for the process (without releasing it), then
// marks it terminated and calls the listener.
bool vl_process_observer_init(vl_process_observer* observer, vl_pid pid, const vl_process_listener* listener,
                              void* listener_userdata);
// True when the process ended before the deadline.
bool vl_process_observer_timedwait(vl_process_observer* observer, vl_tick deadline);
void vl_process_observer_join(vl_process_observer* observer);
void vl_process_observer_destroy(vl_process_observer* observer);

}  // namespace kxmirror
