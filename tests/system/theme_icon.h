#pragma once
// Icon themes of a test's own: hicolor PNG files, and reading a data URL back to pixels.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::test {

// Writes <share>/icons/hicolor/<size>x<size>/apps/<name>.png with RGBA pixels made from
// `seed`, and answers the pixels.
std::vector<std::uint8_t> write_theme_icon(const std::filesystem::path& share, std::string_view name, unsigned size,
                                           std::uint8_t seed);

// The RGBA pixels and size of "data:image/png;base64,…"; empty when it does not decode.
struct DecodedIcon {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgba;
};
DecodedIcon decode_data_url(std::string_view url);

}  // namespace mykestrix::test
