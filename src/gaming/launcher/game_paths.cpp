#include "gaming/launcher/game_paths.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace mykestrix::gaming {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

GameFolder GameFolder::child(std::string_view name) const {
  return {join_path(text, name), native / std::string(name)};
}

GameFolder game_folder(std::string_view text) { return {std::string(text), platform::to_native(text)}; }

std::string join_path(std::string_view base, std::string_view child) {
  if (has_drive(child) || (child.size() >= 2 && is_separator(child[0]) && is_separator(child[1])))
    return std::string(child);
  if (!child.empty() && is_separator(child[0])) {
    return std::string(has_drive(base) ? base.substr(0, 2) : std::string_view()) + std::string(child);
  }
  if (base.empty()) return std::string(child);
  std::string out(base);
  if (!is_separator(out.back()) && !(out.size() == 2 && has_drive(out))) out += '\\';
  out += child;
  return out;
}

bool native_attributes_readable(const fs::path& native) {
  std::error_code ec;
  const auto status = fs::status(native, ec);
  return !ec && fs::exists(status);
}

bool attributes_readable(std::string_view path) {
  return !path.empty() && native_attributes_readable(platform::to_native(path));
}

bool is_folder(const fs::path& native) {
  std::error_code ec;
  return fs::is_directory(native, ec);
}

std::optional<std::string> read_utf8_file(std::string_view path) {
  return read_native_utf8_file(platform::to_native(path));
}

std::optional<std::string> read_native_utf8_file(const fs::path& native) {
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !valid_utf8(text)) return std::nullopt;
  return text;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> last_component(std::string_view path) {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  const auto cut = path.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (cut == std::string_view::npos && has_drive(name)) name = name.substr(2);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::string parent_path(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return has_drive(path) ? std::string(path.substr(0, 2)) : std::string();
  // "C:\game.exe" keeps its root: "C:\".
  if (cut == 2 && has_drive(path)) return std::string(path.substr(0, 3));
  if (cut == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, cut));
}

}  // namespace mykestrix::gaming
