#include "tests/system/theme_icon.h"

#include <openssl/evp.h>
#include <png.h>

namespace mykestrix::test {

std::vector<std::uint8_t> write_theme_icon(const std::filesystem::path& share, std::string_view name, unsigned size,
                                           std::uint8_t seed) {
  const auto dir = share / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
  std::filesystem::create_directories(dir);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(seed + i * 7);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  const auto file = dir / (std::string(name) + ".png");
  png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr);
  return rgba;
}

DecodedIcon decode_data_url(std::string_view url) {
  constexpr std::string_view prefix = "data:image/png;base64,";
  if (!url.starts_with(prefix)) return {};
  url.remove_prefix(prefix.size());
  std::string bytes(url.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(url.data()), static_cast<int>(url.size()));
  if (n < 0) return {};
  bytes.resize(static_cast<std::size_t>(n));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  DecodedIcon icon{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) return {};
  return icon;
}

}  // namespace mykestrix::test
