// The client's reply reader: one line through the strict UTF-8 check, trimming and the reply
// reader. A reply that reads must write back to a line that reads as the same reply, and its
// debug form must be producible.
#include "fuzz/harness.h"
#include "privileged/protocol/codec.h"
#include "privileged/protocol/framing.h"

using namespace mykestrix::privileged;

static void check(std::string_view bytes) {
  auto text = decode_response_line(bytes);
  if (!text) return;
  auto response = deserialize_privileged_response(*text);
  if (!response) {
    FUZZ_CHECK(!response.error().message.empty());
    return;
  }
  FUZZ_CHECK(!debug_response(*response).empty());
  const std::string line = serialize_privileged_response(*response);
  auto again = deserialize_privileged_response(line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *response);
  FUZZ_CHECK(serialize_privileged_response(*again) == line);
}

int main() {
  check(read_stdin());
  return 0;
}
