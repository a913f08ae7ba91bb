// The server's request reader: one read's bytes through lossy decoding, trimming and the
// envelope reader. An envelope that reads must write back to a line that reads as the same
// envelope; a failure must carry a message.
#include "fuzz/harness.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"

using namespace mykestrix::privileged;

static void check(std::string_view bytes) {
  const std::string text = decode_request_bytes(bytes);
  auto envelope = deserialize_privileged_envelope(text);
  if (!envelope) {
    FUZZ_CHECK(!envelope.error().message.empty());
    return;
  }
  const std::string line = serialize_privileged_envelope(envelope->token, envelope->request);
  auto again = deserialize_privileged_envelope(line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *envelope);
  FUZZ_CHECK(serialize_privileged_envelope(again->token, again->request) == line);
}

int main() {
  check(read_stdin());
  return 0;
}
