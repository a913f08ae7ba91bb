#pragma once
// The device side's reading of the control socket: a byte stream in, one text line per complete
// message out. Written from the wire table on its own, so that it checks the client's writer
// rather than sharing its mistakes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake_control {

class control_decoder {
 public:
  // Takes the bytes read; returns the lines of the messages they completed, in order. A type
  // the table does not know gives "UNKNOWN type=N" and the decoder stops decoding.
  std::vector<std::string> feed(const std::uint8_t* data, std::size_t len);
  // Whether a GET_CLIPBOARD message was decoded by the last feed.
  bool clipboard_requested() const { return clipboard_requested_; }

 private:
  // The length of the complete message at the start of pending_, 0 if more bytes are needed.
  std::size_t message_length() const;
  std::string decode(std::size_t len);

  std::vector<std::uint8_t> pending_;
  bool broken_ = false;
  bool clipboard_requested_ = false;
};

}  // namespace fake_control
