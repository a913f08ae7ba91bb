#pragma once
// ZIP files made by tests, byte by byte, so each case can hold exactly what it shows: raw
// name bytes with or without the UTF-8 flag, a Unicode path extra field, a damaged checksum,
// an encrypted flag; deflate entries come from libzip.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mykestrix::test {

struct ZipEntry {
  std::string name;  // the bytes written as the entry's name
  std::string data;
  bool utf8_flag = false;
  std::string unicode_path;  // non-empty: a Unicode path extra field naming the entry
  bool damage_crc = false;   // the recorded checksum is wrong
  bool encrypted = false;    // flagged as encrypted (the data is left as it is)
};

// A ZIP of stored entries, in the given order.
void write_stored_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);
// A ZIP of deflated entries (name, data), written by libzip.
void write_deflated_zip(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace mykestrix::test
