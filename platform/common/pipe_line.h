#pragma once
// Reading one line from a pipe connection, the same on every system: bytes read past the line
// wait in `pending` for the next call.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "platform/sys_error.h"

namespace mykestrix::platform {

using PipeChunkReader = std::function<std::expected<std::size_t, SysError>(char* buffer, std::size_t max)>;

// The next line with its '\n'; at the end of the stream (ERROR_BROKEN_PIPE) what came before it;
// ERROR_MORE_DATA when max_bytes pass without a line feed (the bytes stay in `pending`).
std::expected<std::string, SysError> read_pipe_line(std::string& pending, std::size_t max_bytes,
                                                    const PipeChunkReader& read);

}  // namespace mykestrix::platform
