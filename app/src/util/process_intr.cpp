#include "util/process_intr.h"

namespace kxmirror {

std::ptrdiff_t vl_pipe_read_all_intr(vl_intr* intr, vl_pid pid, vl_pipe pipe, char* data, std::size_t len) {
  if (intr && !vl_intr_set_process(intr, pid)) {
    return -1;  // already interrupted
  }
  std::ptrdiff_t ret = vl_pipe_read_all(pipe, data, len);
  if (intr) {
    vl_intr_set_process(intr, VL_PROCESS_NONE);
  }
  return ret;
}

}  // namespace kxmirror
