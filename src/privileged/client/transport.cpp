#include "privileged/client/transport.h"

#include <fmt/format.h>

#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"
#include "privileged/protocol/pipe_io.h"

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

// Opens the pipe and makes sure the launched helper serves it. The token goes only to that
// process: with no helper process known, or another one holding the pipe name, the
// connection is refused before a byte is written.
std::expected<platform::PipeConnection, TransportError> open_checked(const PrivilegedSession& session,
                                                                     const platform::PipeClientOptions& options) {
  auto connection = platform::pipe_open(session.pipe_name, options);
  if (!connection) return std::unexpected(os_failure(connection.error()));
  if (session.helper_pid == 0) {
    return std::unexpected(TransportError{TransportError::Kind::PeerMismatch, std::nullopt,
                                          fmt::format("the pipe is served by process {}, but no MyKestrix service "
                                                      "process is known for this session",
                                                      connection->peer().pid)});
  }
  if (connection->peer().pid != session.helper_pid) {
    return std::unexpected(TransportError{
        TransportError::Kind::PeerMismatch, std::nullopt,
        fmt::format("the pipe is served by process {}, not by the MyKestrix service that was started (process {})",
                    connection->peer().pid, session.helper_pid)});
  }
  return std::move(*connection);
}

TransportError read_failure(ReplyReadError error) {
  if (error.io) return os_failure(*error.io);
  return invalid_data(std::move(error.message));
}

}  // namespace

std::expected<PrivilegedResponse, TransportError> exchange_once(const PrivilegedSession& session,
                                                                const PrivilegedRequest& request,
                                                                const ExchangeOptions& options) {
  platform::PipeClientOptions open_options;
  open_options.open_timeout = options.open_timeout;
  open_options.read_timeout = options.read_timeout;
  // The request goes out at once; a refusal (busy, absent) shows when the reply is read and
  // is retried like one at the open.
  open_options.await_answer = false;
  auto connection = open_checked(session, open_options);
  if (!connection) return std::unexpected(std::move(connection.error()));

  if (auto w = write_request(*connection, session.token, request); !w) return std::unexpected(os_failure(w.error()));
  auto reply = read_response(*connection, MAX_REPLY_BYTES);
  connection->close();
  if (!reply) return std::unexpected(read_failure(std::move(reply.error())));
  return std::move(*reply);
}

std::expected<PrivilegedResponse, TransportError> exchange(const PrivilegedSession& session,
                                                           const PrivilegedRequest& request,
                                                           const ExchangeOptions& options, const RetryPolicy& retry) {
  platform::Clock& clock = retry.clock ? *retry.clock : platform::system_clock();
  const auto deadline = clock.now() + retry.window;
  while (true) {
    auto reply = exchange_once(session, request, options);
    if (reply) return reply;
    if (!reply.error().transient() || clock.now() >= deadline) return reply;
    clock.sleep_for(retry.pause);
  }
}

std::expected<std::optional<PrivilegedResponse>, TransportError> Subscription::next(const Wanted& wanted) {
  for (;;) {
    auto bytes = pipe_.read_line(MAX_REPLY_BYTES);
    if (!bytes) {
      if (bytes.error().code == platform::ERROR_SEM_TIMEOUT) {
        if (!wanted()) {
          cancelled_ = true;
          return std::nullopt;
        }
        continue;
      }
      return std::unexpected(os_failure(bytes.error()));
    }
    if (bytes->empty()) return std::nullopt;
    auto reply = decode_response(*bytes);
    if (!reply) return std::unexpected(read_failure(std::move(reply.error())));
    return std::optional<PrivilegedResponse>(std::move(*reply));
  }
}

std::expected<Subscription, TransportError> subscribe(const PrivilegedSession& session,
                                                      const PrivilegedRequest& request,
                                                      std::chrono::milliseconds read_slice, const RetryPolicy& retry,
                                                      const Subscription::Wanted& wanted) {
  platform::PipeClientOptions options;
  options.read_timeout = read_slice;
  platform::Clock& clock = retry.clock ? *retry.clock : platform::system_clock();
  const auto deadline = clock.now() + retry.window;
  // Opened once without retrying, a stream asked for right after the helper's start would
  // fail while the helper is still making its pipe; it retries as every request does.
  while (true) {
    auto connection = open_checked(session, options);
    std::optional<TransportError> failure;
    if (!connection) {
      failure = std::move(connection.error());
    } else if (auto w = write_request(*connection, session.token, request); !w) {
      failure = os_failure(w.error());
    } else {
      return Subscription(std::move(*connection));
    }
    if (!failure->transient() || clock.now() >= deadline || !wanted()) return std::unexpected(std::move(*failure));
    clock.sleep_for(retry.pause);
  }
}

}  // namespace mykestrix::privileged
