#pragma once
// Readers of the download headers a server sends (outside input): the file name of a
// Content-Disposition value and the total of a Content-Range value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::driver_api {

// The extended form (filename*=charset''percent-encoded, its bytes read as UTF-8 with U+FFFD for
// malformed ones) first, then the plain filename= (its bytes read as ISO-8859-1). A name found
// is never empty and always valid UTF-8.
std::optional<std::string> parse_content_disposition_filename(std::string_view header);
// The total after the last "/" of a Content-Range value ("bytes 0-0/1048576" gives 1048576).
std::optional<std::uint64_t> parse_content_range_total(std::string_view header);

}  // namespace mykestrix::driver_api
