#pragma once
// One exchange with the helper over its pipe: open, check who serves it, write the
// request line, read one reply line, close.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

// What the application keeps of one launched helper. Pipe name and token exist only here
// and in the helper's command line; they are never logged.
struct PrivilegedSession {
  std::string pipe_name;  // "mykestrix-{pid}-{uuid}"
  std::string token;
  platform::Clock::time_point started_at{};
  std::uint32_t helper_pid = 0;  // the launched helper; only it may serve the pipe
  bool operator==(const PrivilegedSession&) const = default;
};

// A failure to carry one request there and back.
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

// One attempt, on a fresh connection.
std::expected<PrivilegedResponse, TransportError> exchange_once(const PrivilegedSession& session,
                                                                const PrivilegedRequest& request,
                                                                const ExchangeOptions& options = {});

}  // namespace mykestrix::privileged
