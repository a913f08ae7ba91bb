#include "platform/common/pipe_line.h"

#include <algorithm>

namespace mykestrix::platform {

std::expected<std::string, SysError> read_pipe_line(std::string& pending, std::size_t max_bytes,
                                                    const PipeChunkReader& read) {
  std::string line = std::move(pending);
  pending.clear();
  std::size_t searched = 0;
  for (;;) {
    const auto end = line.find('\n', searched);
    if (end != std::string::npos && end < max_bytes) {
      pending = line.substr(end + 1);
      line.resize(end + 1);
      return line;
    }
    if (line.size() >= max_bytes) {
      pending = std::move(line);
      return std::unexpected(sys_error(ERROR_MORE_DATA));
    }
    searched = line.size();
    char chunk[8192];
    auto got = read(chunk, std::min(sizeof chunk, max_bytes - line.size()));
    if (!got) {
      if (got.error().code == ERROR_BROKEN_PIPE) return line;  // end of stream ends the line
      pending = std::move(line);
      return std::unexpected(got.error());
    }
    line.append(chunk, *got);
  }
}

}  // namespace mykestrix::platform
