#include "privileged/client/transport.h"

#include <fmt/format.h>

#include "platform/pipe.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"

namespace mykestrix::privileged {

bool TransportError::transient() const {
  if (kind != Kind::Os || !os_code) return false;
  switch (*os_code) {
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_PATH_NOT_FOUND:
    case platform::ERROR_BROKEN_PIPE:
    case platform::ERROR_PIPE_BUSY:
    case platform::ERROR_NO_DATA:
    case platform::ERROR_PIPE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

namespace {

TransportError os_failure(const platform::SysError& error) {
  return TransportError{TransportError::Kind::Os, error.code, error.display()};
}

TransportError invalid_data(std::string text) {
  return TransportError{TransportError::Kind::InvalidData, std::nullopt, std::move(text)};
}

}  // namespace

std::expected<PrivilegedResponse, TransportError> exchange_once(const PrivilegedSession& session,
                                                                const PrivilegedRequest& request,
                                                                const ExchangeOptions& options) {
  platform::PipeClientOptions open_options;
  open_options.open_timeout = options.open_timeout;
  open_options.read_timeout = options.read_timeout;
  auto connection = platform::pipe_open(session.pipe_name, open_options);
  if (!connection) return std::unexpected(os_failure(connection.error()));

  // The token goes only to the process that was started as the helper: anything else
  // holding the pipe name is refused before a byte is written.
  if (connection->peer().pid != session.helper_pid) {
    return std::unexpected(TransportError{
        TransportError::Kind::PeerMismatch, std::nullopt,
        fmt::format("the pipe is served by process {}, not by the MyKestrix service that was started (process {})",
                    connection->peer().pid, session.helper_pid)});
  }

  const std::string line = serialize_privileged_envelope(session.token, request);
  if (auto w = connection->write_all(line); !w) return std::unexpected(os_failure(w.error()));
  if (auto w = connection->write_all("\n"); !w) return std::unexpected(os_failure(w.error()));

  auto raw = connection->read_line(MAX_REPLY_BYTES);
  connection->close();
  if (!raw) return std::unexpected(os_failure(raw.error()));

  auto text = decode_response_line(*raw);
  if (!text) return std::unexpected(invalid_data(text.error()));
  auto reply = deserialize_privileged_response(*text);
  if (!reply) return std::unexpected(invalid_data(reply.error().to_string()));
  return std::move(*reply);
}

}  // namespace mykestrix::privileged
