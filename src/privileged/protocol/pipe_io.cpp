#include "privileged/protocol/pipe_io.h"

#include <cstdint>
#include <vector>

#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"

namespace mykestrix::privileged {

std::expected<void, platform::SysError> write_request(platform::PipeConnection& pipe, std::string_view token,
                                                      const PrivilegedRequest& request) {
  // One write: the line feed as a second write would cost the server a second wake-up.
  std::string line = serialize_privileged_envelope(token, request);
  line += '\n';
  return pipe.write_all(line);
}

std::expected<PrivilegedResponse, ReplyReadError> read_response(platform::PipeConnection& pipe, std::size_t max_bytes) {
  auto bytes = pipe.read_line(max_bytes);
  if (!bytes) return std::unexpected(ReplyReadError{bytes.error(), bytes.error().display()});
  return decode_response(*bytes);
}

std::expected<PrivilegedResponse, ReplyReadError> decode_response(std::string_view line) {
  auto text = decode_response_line(line);
  if (!text) return std::unexpected(ReplyReadError{std::nullopt, std::move(text.error())});
  auto response = deserialize_privileged_response(*text);
  if (!response) return std::unexpected(ReplyReadError{std::nullopt, response.error().to_string()});
  return std::move(*response);
}

std::expected<std::string, platform::SysError> read_request_text(platform::PipeConnection& pipe) {
  thread_local std::vector<char> buffer(kMaxRequestBytes);  // one per loop thread, not one per request
  auto got = pipe.read(buffer.data(), buffer.size());
  if (!got) return std::unexpected(got.error());
  return decode_request_bytes(std::string_view(buffer.data(), *got));
}

std::expected<void, platform::SysError> write_response(platform::PipeConnection& pipe,
                                                       const PrivilegedResponse& response) {
  std::string line = serialize_privileged_response(response);
  line += '\n';
  return pipe.write_all(line);
}

}  // namespace mykestrix::privileged
