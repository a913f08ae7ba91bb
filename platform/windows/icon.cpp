// An executable's icons through the shell: ExtractIconExW hands out the handles, and each
// icon's colour bitmap is read once into BGRA rows, top-down, as 32 bits per pixel.
#include "platform/windows/win32.h"

#include <shellapi.h>
// rpcndr.h makes `small` a type name, which the icon record uses as a member name.
#undef small

#include <algorithm>
#include <climits>

#include "platform/icon.h"
#include "platform/windows/wide.h"

namespace mykestrix::platform {
namespace {

// The icon's pixels, or nothing when its bitmaps cannot be read. The handle is destroyed.
std::optional<Icon> read_icon(HICON handle) {
  if (handle == nullptr) return std::nullopt;
  std::optional<Icon> icon;
  ICONINFO info{};
  if (::GetIconInfo(handle, &info)) {
    BITMAP bitmap{};
    if (info.hbmColor != nullptr && ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap) != 0 && bitmap.bmWidth > 0 &&
        bitmap.bmHeight > 0) {
      const auto width = static_cast<std::uint32_t>(bitmap.bmWidth);
      const auto height = static_cast<std::uint32_t>(bitmap.bmHeight);
      std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4, 0);
      BITMAPINFO header{};
      header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      header.bmiHeader.biWidth = bitmap.bmWidth;
      header.bmiHeader.biHeight = -bitmap.bmHeight;  // top-down rows
      header.bmiHeader.biPlanes = 1;
      header.bmiHeader.biBitCount = 32;
      header.bmiHeader.biCompression = BI_RGB;
      HDC dc = ::CreateCompatibleDC(nullptr);
      int lines = 0;
      if (dc != nullptr) {
        lines = ::GetDIBits(dc, info.hbmColor, 0, height, bgra.data(), &header, DIB_RGB_COLORS);
        ::DeleteDC(dc);
      }
      if (lines > 0) icon.emplace(width, height, std::move(bgra));
    }
    if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  }
  ::DestroyIcon(handle);
  return icon;
}

}  // namespace

std::size_t Icon::copy_bgra_rows(std::span<std::uint8_t> out) const {
  if (out.size() < bgra_.size()) return 0;
  std::copy(bgra_.begin(), bgra_.end(), out.begin());
  return height_;
}

ExtractedIcons extract_icons(std::string_view exe_path) {
  HICON large = nullptr;
  HICON small_icon = nullptr;
  const UINT count = ::ExtractIconExW(windows::to_wide(exe_path).c_str(), 0, &large, &small_icon, 1);
  ExtractedIcons icons;
  // A file the shell cannot read answers UINT_MAX; one without icons 0.
  if (count == 0 || count == UINT_MAX) {
    if (large != nullptr) ::DestroyIcon(large);
    if (small_icon != nullptr) ::DestroyIcon(small_icon);
    return icons;
  }
  icons.large = read_icon(large);
  icons.small = read_icon(small_icon);
  return icons;
}

}  // namespace mykestrix::platform
