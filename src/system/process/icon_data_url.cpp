#include "system/process/icon_data_url.h"

#include <png.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/icon.h"
#include "platform/shell/plugins/fs_plugin.h"

namespace mykestrix::system {

namespace {

struct ProcessIconCache {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>> urls;
  bool broken = false;  // an extraction failed half-way: no icons any more
};

ProcessIconCache& process_icon_cache() {
  static ProcessIconCache cache;
  return cache;
}

std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                      const std::vector<std::uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return std::nullopt;
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

std::optional<std::string> make_data_url(std::string_view exe_path) {
  auto icons = platform::extract_icons(exe_path);
  if (icons.count() == 0) return std::nullopt;
  const auto& icon = icons.small ? *icons.small : *icons.large;
  if (icon.width() == 0 || icon.height() == 0) return std::nullopt;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(icon.width()) * icon.height() * 4, 0);
  if (icon.copy_bgra_rows(pixels) == 0) return std::nullopt;
  // BGRA to RGBA; the alpha byte is taken as it stands.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  auto png = encode_png(icon.width(), icon.height(), pixels);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + shell::fs_plugin::base64_encode(*png);
}

}  // namespace

std::optional<std::string> extract_icon_data_url(std::string_view exe_path) {
  auto& cache = process_icon_cache();
  std::lock_guard hold(cache.lock);
  if (cache.broken) return std::nullopt;
  if (auto it = cache.urls.find(exe_path); it != cache.urls.end()) return it->second;
  try {
    auto url = make_data_url(exe_path);
    if (url) cache.urls.emplace(std::string(exe_path), *url);
    return url;
  } catch (...) {
    cache.broken = true;
    return std::nullopt;
  }
}

}  // namespace mykestrix::system
