#pragma once
// The WMI event channel: a bounded queue of event texts from the library's own threads to the
// pipe server's event stream. Sending never waits: a full channel drops the text. Receiving
// waits up to a limit on an injectable clock and can be interrupted when the server stops.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "platform/clock.h"

namespace mykestrix::hardware::monitor {

inline constexpr std::size_t kWmiEventCapacity = 64;

class WmiEventChannel {
 public:
  explicit WmiEventChannel(std::size_t capacity = kWmiEventCapacity) : capacity_(capacity) {}

  // False when the text was dropped (channel full or closed).
  bool try_send(std::string text);

  struct TimedOut {};
  struct Closed {};
  struct Interrupted {};
  using Received = std::variant<std::string, TimedOut, Closed, Interrupted>;

  // The next text, or TimedOut when `limit` passes on `clock` first, or Closed once close()
  // was called (texts still queued are then left unread), or Interrupted once `interrupted`
  // answers true (asked before each wait, and again after wake()).
  Received receive_for(const platform::Clock& clock, platform::Clock::duration limit,
                       const std::function<bool()>& interrupted = {});

  // Makes every wait ask its `interrupted` again at once.
  void wake();

  // Puts a received text back at the front, for a stream that could not deliver it (its
  // client was gone): the next stream gets it first. Refused once closed; when the channel
  // is full meanwhile, the newest queued text makes room.
  void put_back(std::string text);

  // Ends every wait and refuses further texts.
  void close();
  bool closed() const;

 private:
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool closed_ = false;
};

// The process-wide sending end that on_wmi_event feeds; installed once by the pipe server.
// False when one is installed already.
bool install_wmi_event_sender(std::shared_ptr<WmiEventChannel> channel);

// The callback handed to SetWmiEventCallback. Copies the text (invalid UTF-8 replaced by
// U+FFFD) and offers it to the installed channel without waiting; a null text, a missing
// channel or a full one drops it.
extern "C" void on_wmi_event(const char* event_text);

}  // namespace mykestrix::hardware::monitor
