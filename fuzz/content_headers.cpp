// The download headers a server sends: any bytes as a Content-Disposition or Content-Range
// value give a result or none, and a file name found is never empty and is valid UTF-8.
#include "driver_api/content_headers.h"
#include "fuzz/harness.h"
#include "json/utf8.h"

int main() {
  const std::string input = read_stdin();
  if (auto name = mykestrix::driver_api::parse_content_disposition_filename(input)) {
    FUZZ_CHECK(!name->empty());
    FUZZ_CHECK(mykestrix::json::is_valid_utf8(*name));
  }
  (void)mykestrix::driver_api::parse_content_range_total(input);
  return 0;
}
