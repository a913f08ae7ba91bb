#include "system/cleaner/cleaner.h"

#include <filesystem>

#include "platform/environment.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "text/unicode.h"

namespace mykestrix::system {
namespace {

using platform::FileKind;
using platform::FileTreeEntry;

constexpr int SCAN_DEPTH = 10;

enum class Class { File, Folder, Neither };

Class classify(const FileTreeEntry& entry) {
  if (entry.kind == FileKind::File) return Class::File;
  if (entry.kind == FileKind::Directory) return Class::Folder;
  if (entry.kind != FileKind::Link) return Class::Neither;
  std::error_code ec;
  const auto status = std::filesystem::status(entry.path, ec);
  if (ec) return Class::Neither;
  if (std::filesystem::is_regular_file(status)) return Class::File;
  if (std::filesystem::is_directory(status)) return Class::Folder;
  return Class::Neither;
}

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

bool replace_placeholder(std::string& text, std::string_view placeholder, const char* variable) {
  if (text.find(placeholder) == std::string::npos) return false;
  const auto value = platform::get_env(variable);
  if (!value) return false;
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value->size()))
    text.replace(at, placeholder.size(), *value);
  return true;
}

// Rules 1 to 3: the first placeholder that resolves, or the text as it stands.
std::string resolve_single(std::string text) {
  if (replace_placeholder(text, "%temp%", "TEMP")) return text;
  replace_placeholder(text, "%USERPROFILE%", "USERPROFILE");
  return text;
}

// Every entry below `folder`: a removal that fails on a real folder goes on inside it, so what
// can go does; the folder itself stays then.
std::uint32_t clean_folder(const std::filesystem::path& folder) {
  auto entries = platform::list_folder(folder);
  if (!entries) return 0;
  std::uint32_t removed = 0;
  for (const FileTreeEntry& entry : *entries) {
    const Class kind = classify(entry);
    if (kind == Class::Neither) continue;
    if (platform::remove_entry(entry.path)) {
      ++removed;
    } else if (entry.kind == FileKind::Directory) {
      removed += clean_folder(entry.path);
    }
  }
  return removed;
}

std::uint64_t scan_folder(const std::filesystem::path& folder, int level) {
  auto entries = platform::list_folder(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const FileTreeEntry& entry : *entries) {
    const Class kind = classify(entry);
    if (kind == Class::File) total += entry.size;
    if (entry.kind == FileKind::Directory && level + 1 < SCAN_DEPTH) total += scan_folder(entry.path, level + 1);
  }
  return total;
}

}  // namespace

std::string resolve_clean_path(std::string_view text) {
  std::string copy(text);
  if (copy.find("%temp%") != std::string::npos && platform::get_env("TEMP")) return resolve_single(copy);
  if (copy.find("%USERPROFILE%") != std::string::npos && platform::get_env("USERPROFILE")) return resolve_single(copy);
  constexpr std::string_view JOIN = " and ";
  if (copy.find(JOIN) == std::string::npos) return copy;
  // Several paths in one text: each resolved, joined into one text that names no folder.
  std::string joined;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = copy.find(JOIN, start);
    const std::string_view piece =
        std::string_view(copy).substr(start, at == std::string::npos ? copy.npos : at - start);
    if (!joined.empty() || start > 0) joined += ';';
    joined += resolve_single(std::string(text::trim(piece)));
    if (at == std::string::npos) break;
    start = at + JOIN.size();
  }
  return joined;
}

std::string clean_directories(const std::vector<std::string>& paths) {
  std::string log;
  for (const std::string& path : paths) {
    const std::string resolved = resolve_clean_path(path);
    log += "\nCleaning " + resolved + "...\n";
    const std::filesystem::path native = platform::to_native(resolved);
    const std::uint32_t removed = metadata_readable(native) ? clean_folder(native) : 0;
    log += "Removed " + std::to_string(removed) + " items\n";
  }
  return log;
}

std::uint64_t scan_directory(std::string_view path) {
  const std::filesystem::path native = platform::to_native(resolve_clean_path(path));
  if (!metadata_readable(native)) return 0;
  return scan_folder(native, 0);
}

}  // namespace mykestrix::system
