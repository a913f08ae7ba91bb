#include "privileged/server/driver_zip.h"

#include <zip.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/runnable_files.h"
#include "text/utf8_path.h"

namespace mykestrix::privileged {

namespace fs = std::filesystem;

namespace {

std::string os_text(const std::error_code& error) {
  return fmt::format("{} (os error {})", error.message(), error.value());
}

std::string zip_error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  return text;
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entry's target below `folder`: the components joined, "." and ".." resolved by name as
// Windows does (a climb was refused before), so "a/../b.inf" needs no folder "a".
fs::path target_of(const fs::path& folder, std::string_view name) {
  fs::path relative;
  for (std::string_view part : components(name)) {
    if (!part.empty()) relative /= text::path_from_utf8(part);
  }
  return (folder / relative).lexically_normal();
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// The file is written through a stream, which takes the path in the system's own form (UTF-16
// on Windows), so entry names outside the local code page are written as they are.
std::expected<void, std::string> write_entry(zip_file_t* entry, const fs::path& target) {
  const std::string where = text::path_to_utf8(target);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  if (!file)
    return std::unexpected(fmt::format("failed to create {}: {}", where, os_text({errno, std::generic_category()})));
  std::array<char, 1 << 16> buffer{};
  while (true) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(fmt::format("failed to extract {}: {}", where, zip_file_strerror(entry)));
    if (got == 0) break;
    if (!file.write(buffer.data(), static_cast<std::streamsize>(got)))
      return std::unexpected(fmt::format("failed to extract {}: {}", where, os_text({errno, std::generic_category()})));
  }
  file.close();
  if (!file)
    return std::unexpected(fmt::format("failed to extract {}: {}", where, os_text({errno, std::generic_category()})));
  if (auto marked = platform::mark_runnable_by_name(target); !marked)
    return std::unexpected(fmt::format("failed to extract {}: {}", where, marked.error().display()));
  return {};
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;  // rooted, or a UNC prefix
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') return false;
  int level = 0;
  for (std::string_view part : components(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (level == 0) return false;
      --level;
    } else {
      ++level;
    }
  }
  return true;
}

std::expected<void, std::string> unpack_zip(const fs::path& archive_path, const fs::path& folder) {
  int open_error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open(text::path_to_utf8(archive_path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &open_error));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, open_error);
    std::string text = zip_error_text(&error);
    const bool unopenable = zip_error_code_zip(&error) == ZIP_ER_OPEN || zip_error_code_zip(&error) == ZIP_ER_NOENT;
    const int system_code = zip_error_code_system(&error);
    zip_error_fini(&error);
    if (unopenable) return std::unexpected("failed to open ZIP: " + os_text({system_code, std::generic_category()}));
    return std::unexpected("failed to read ZIP: " + text);
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const auto at = static_cast<zip_uint64_t>(index);
    // Strict: the UTF-8 flag (or the Unicode path extra field) makes a name UTF-8, any other
    // name is code page 437, converted.
    const char* raw_name = zip_get_name(archive.get(), at, ZIP_FL_ENC_STRICT);
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), at, 0));
    if (!entry) return std::unexpected(std::string("failed to read ZIP entry: ") + zip_strerror(archive.get()));
    if (!raw_name) return std::unexpected(std::string("failed to read ZIP entry: ") + zip_strerror(archive.get()));
    const std::string_view name(raw_name);
    if (!is_safe_entry_name(name)) continue;
    const fs::path target = target_of(folder, name);
    std::error_code ec;
    if (name.back() == '/' || name.back() == '\\') {
      fs::create_directories(target, ec);
      if (ec) return std::unexpected(fmt::format("failed to create directory {}: {}", text::path_to_utf8(target), os_text(ec)));
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
      return std::unexpected(
          fmt::format("failed to create directory {}: {}", text::path_to_utf8(target.parent_path()), os_text(ec)));
    if (auto written = write_entry(entry.get(), target); !written) return written;
  }
  return {};
}

}  // namespace mykestrix::privileged
