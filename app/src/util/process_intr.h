#pragma once
// Pipe reads that an interruptor can break: the process writing the pipe is registered for the
// duration, and the interruption terminates it, which ends the read.

#include "util/intr.h"
#include "util/process.h"

namespace kxmirror {

// vl_pipe_read_all with pid registered with intr; -1 at once when intr was already triggered.
// Without an interruptor it is a plain read.
std::ptrdiff_t vl_pipe_read_all_intr(vl_intr* intr, vl_pid pid, vl_pipe pipe, char* data, std::size_t len);

}  // namespace kxmirror
