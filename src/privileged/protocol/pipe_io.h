#pragma once
// The protocol's lines on a pipe connection, for both ends:
//  - the client writes the envelope and its line feed in one write, then reads one reply line
//    (strict UTF-8, at most `max_bytes`; a stream reads one such line per reply);
//  - the server takes one read of at most 131,072 bytes as the request, then writes one reply
//    line.
// Opening, retrying and closing connections stay with the callers.
#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pipe.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

std::expected<void, platform::SysError> write_request(platform::PipeConnection& pipe, std::string_view token,
                                                      const PrivilegedRequest& request);

// Why no reply could be read: the pipe failed (io holds the system error), or the line is not
// valid UTF-8 or not a reply (io empty: invalid data). message is the text that reaches callers.
struct ReplyReadError {
  std::optional<platform::SysError> io;
  std::string message;
};

std::expected<PrivilegedResponse, ReplyReadError> read_response(
    platform::PipeConnection& pipe, std::size_t max_bytes = std::numeric_limits<std::size_t>::max());
// The reply in the bytes of one line already read.
std::expected<PrivilegedResponse, ReplyReadError> decode_response(std::string_view line);

// The request text of one read, decoded with replacement and stripped of trailing Unicode white
// space. A peer that closes without sending is ERROR_BROKEN_PIPE.
std::expected<std::string, platform::SysError> read_request_text(platform::PipeConnection& pipe);

// The reply's JSON text and a line feed.
std::expected<void, platform::SysError> write_response(platform::PipeConnection& pipe,
                                                       const PrivilegedResponse& response);

}  // namespace mykestrix::privileged
