#pragma once
// The application's one face to the helper's pipe. It owns everything between a request
// and its reply: opening the pipe (with the retries of a busy or absent helper), the check
// that the pipe is served by the helper that was started (before any byte, the token
// included, is written), the request and reply lines and the cap on a reply's size. It
// offers a request (one reply) and a subscription (a stream of replies). Nothing else in
// the application opens the helper's pipe.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/pipe.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

// What the application keeps of one launched helper. Pipe name and token exist only here
// and in the helper's command line; they are never logged.
struct PrivilegedSession {
  std::string pipe_name;  // "mykestrix-{pid}-{uuid}"
  std::string token;
  platform::Clock::time_point started_at{};
  // The launched helper; only it may serve the pipe. 0: no helper process is known, and
  // the token goes nowhere.
  std::uint32_t helper_pid = 0;
  bool operator==(const PrivilegedSession&) const = default;
};

// A failure to carry a request there and back, or to read a stream's next reply.
struct TransportError {
  enum class Kind {
    Os,            // the pipe layer's failure, with its Windows code
    InvalidData,   // an empty, non-UTF-8 or unreadable reply line
    PeerMismatch,  // the pipe is served by another process than the helper that was started
  };
  Kind kind = Kind::Os;
  std::optional<std::uint32_t> os_code;
  std::string text;

  // Worth another attempt: the pipe is absent, busy, reset or broken (codes 2, 3, 109,
  // 231, 232, 233).
  bool transient() const;
};

// Size cap on one reply line (sensor reports are large, but never this large).
inline constexpr std::size_t MAX_REPLY_BYTES = 64 * 1024 * 1024;

struct ExchangeOptions {
  std::chrono::milliseconds open_timeout{2000};
  // Bound on waiting for the reply once connected; nullopt waits as long as the helper
  // works (driver installs and system scans take minutes).
  std::optional<std::chrono::milliseconds> read_timeout;
};

// How long transient failures are retried, and how far apart, on the given clock.
struct RetryPolicy {
  platform::Clock* clock = nullptr;  // none: the system clock
  platform::Clock::duration window = std::chrono::seconds(10);
  platform::Clock::duration pause = std::chrono::milliseconds(100);
};

// One attempt, on a fresh connection.
std::expected<PrivilegedResponse, TransportError> exchange_once(const PrivilegedSession& session,
                                                                const PrivilegedRequest& request,
                                                                const ExchangeOptions& options = {});

// Attempts again after transient failures until the policy's window has passed.
std::expected<PrivilegedResponse, TransportError> exchange(const PrivilegedSession& session,
                                                           const PrivilegedRequest& request,
                                                           const ExchangeOptions& options, const RetryPolicy& retry);

// A stream of replies on a connection of its own, read one line at a time.
class Subscription {
 public:
  // Asked between read slices while no line has come; false ends the wait as cancelled.
  using Wanted = std::function<bool()>;

  // The next reply; nullopt when the helper ended the stream or `wanted` answered false
  // (then cancelled() is true). A slice that passes without a whole line loses nothing.
  std::expected<std::optional<PrivilegedResponse>, TransportError> next(const Wanted& wanted);
  bool cancelled() const { return cancelled_; }
  void close() { pipe_.close(); }

 private:
  friend std::expected<Subscription, TransportError> subscribe(const PrivilegedSession&, const PrivilegedRequest&,
                                                               std::chrono::milliseconds, const RetryPolicy&,
                                                               const Wanted&);
  explicit Subscription(platform::PipeConnection pipe) : pipe_(std::move(pipe)) {}
  platform::PipeConnection pipe_;
  bool cancelled_ = false;
};

// Opens a connection, checks its server and writes `request`, attempting again after
// transient failures within the policy's window as a request does (a helper started a moment
// ago may not have made its pipe yet), as long as `wanted` answers true. The connection's
// reads wait at most `read_slice` at a time, so a stream can be let go of between slices.
std::expected<Subscription, TransportError> subscribe(const PrivilegedSession& session,
                                                      const PrivilegedRequest& request,
                                                      std::chrono::milliseconds read_slice, const RetryPolicy& retry,
                                                      const Subscription::Wanted& wanted);

}  // namespace mykestrix::privileged
