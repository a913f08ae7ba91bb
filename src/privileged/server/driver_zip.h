#pragma once
// Unpacking a driver package (a ZIP archive) into a folder: stored and deflate entries, names
// as UTF-8, code page 437 or the Unicode path extra field, unsafe names skipped.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mykestrix::privileged {

// True when an entry name is safe to write below the extraction folder: no NUL, no drive,
// UNC or root prefix, and no ".." that climbs above the folder ("/" and "\" both separate).
bool is_safe_entry_name(std::string_view name);

// Writes every safe entry of `archive` below `folder` (which exists), in central-directory
// order; the first failure ends it with its error text, what was written stays. Only plain
// files and folders are made: no attributes, times or links.
std::expected<void, std::string> unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace mykestrix::privileged
