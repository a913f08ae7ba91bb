#pragma once
// Icons of executable files, as the Windows shell hands them out: ExtractIconExW gives a
// file's large and small icon, GetIconInfo and GetObjectW their size, GetDIBits the pixels as
// 32-bit BGRA rows, top-down.
//
// On this machine an executable's icons are the freedesktop icon theme's PNG files for its
// base name (without a trailing ".exe"): hicolor's 16x16 icon is the small one, the first of
// 32x32, 48x48, 64x64, 128x128 and 256x256 the large one, looked up in the folders of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share). A file without such a theme icon has
// no icons.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mykestrix::platform {

class Icon {
 public:
  Icon(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> bgra)
      : width_(width), height_(height), bgra_(std::move(bgra)) {}
  // GetIconInfo + GetObjectW on the colour bitmap.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // GetDIBits: copies the rows top-down as BGRA into `out` (width × height × 4 bytes) and
  // answers the number of lines copied (0 when `out` is too small).
  std::size_t copy_bgra_rows(std::span<std::uint8_t> out) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::uint8_t> bgra_;
};

struct ExtractedIcons {
  std::optional<Icon> large;
  std::optional<Icon> small;
  // What ExtractIconExW answers: the number of icons extracted, 0 when the file has none.
  unsigned count() const { return (large ? 1u : 0u) + (small ? 1u : 0u); }
};

// ExtractIconExW(path, 0, &large, &small, 1).
ExtractedIcons extract_icons(std::string_view exe_path);

}  // namespace mykestrix::platform
