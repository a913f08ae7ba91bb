#pragma once
// Windows path text as the store scans use it: joined by the usual path rules, checked and
// read at the file-system boundary, where it maps to a path of this machine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::gaming {

// A folder as text (what the records show) and where it is on this machine.
struct GameFolder {
  std::string text;
  std::filesystem::path native;
  GameFolder child(std::string_view name) const;
};
GameFolder game_folder(std::string_view text);

// `child` below `base`; an absolute child ("D:\x", "\\server\s") stands for itself and a
// rooted one ("\x") keeps base's drive. A separator is added unless base ends with one.
std::string join_path(std::string_view base, std::string_view child);

// The path's attributes can be read, following links (it exists).
bool attributes_readable(std::string_view path);
bool native_attributes_readable(const std::filesystem::path& native);
// Following links, the path leads to a folder.
bool is_folder(const std::filesystem::path& native);

// The whole file as text when it is valid UTF-8; nullopt when it cannot be read or is not.
std::optional<std::string> read_utf8_file(std::string_view path);
std::optional<std::string> read_native_utf8_file(const std::filesystem::path& native);

// The text's lines, split at '\n' with a '\r' before it dropped.
std::vector<std::string_view> split_lines(std::string_view text);

// The last component of a path text; a trailing separator does not count. nullopt for a
// path without one ("C:\", "\", "..").
std::optional<std::string> last_component(std::string_view path);

// The parent folder of a path text ("" for a bare file name).
std::string parent_path(std::string_view path);

}  // namespace mykestrix::gaming
