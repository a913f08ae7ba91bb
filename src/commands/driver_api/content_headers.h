#pragma once
// Readers of the download headers a server sends (outside input): the file name of a
// Content-Disposition value and the total of a Content-Range value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::driver_api {

// The extended form (filename*=charset''percent-encoded) first, then the plain filename=.
std::optional<std::string> parse_content_disposition_filename(std::string_view header);
// The total after the last "/" of a Content-Range value ("bytes 0-0/1048576" gives 1048576).
std::optional<std::uint64_t> parse_content_range_total(std::string_view header);

}  // namespace mykestrix::driver_api
