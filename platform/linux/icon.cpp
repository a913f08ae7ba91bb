// Executable icons from the freedesktop hicolor theme, decoded with libpng.
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/common/text_util.h"
#include "platform/icon.h"

namespace fs = std::filesystem;

namespace mykestrix::platform {

namespace {

std::vector<fs::path> data_dirs() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  std::string list = env && *env ? env : "/usr/local/share:/usr/share";
  std::vector<fs::path> dirs;
  std::size_t start = 0;
  while (start <= list.size()) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) dirs.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

std::string base_name(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.size() > 4 && detail::iequals(std::string_view(name).substr(name.size() - 4), ".exe"))
    name.resize(name.size() - 4);
  return name;
}

std::optional<Icon> load_png(const fs::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0) return std::nullopt;
  return Icon(image.width, image.height, std::move(pixels));
}

std::optional<Icon> theme_icon(const std::vector<fs::path>& dirs, const std::string& name,
                               std::initializer_list<const char*> sizes) {
  for (const char* size : sizes) {
    for (const auto& dir : dirs) {
      const fs::path file = dir / "icons" / "hicolor" / size / "apps" / (name + ".png");
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) continue;
      if (auto icon = load_png(file)) return icon;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t Icon::copy_bgra_rows(std::span<std::uint8_t> out) const {
  if (out.size() < bgra_.size()) return 0;
  std::copy(bgra_.begin(), bgra_.end(), out.begin());
  return height_;
}

ExtractedIcons extract_icons(std::string_view exe_path) {
  const std::string name = base_name(exe_path);
  if (name.empty()) return {};
  const auto dirs = data_dirs();
  ExtractedIcons icons;
  icons.small = theme_icon(dirs, name, {"16x16"});
  icons.large = theme_icon(dirs, name, {"32x32", "48x48", "64x64", "128x128", "256x256"});
  return icons;
}

}  // namespace mykestrix::platform
