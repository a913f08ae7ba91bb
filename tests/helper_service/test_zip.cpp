#include "tests/helper_service/test_zip.h"

#include <zip.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace mykestrix::test {

namespace {

std::uint32_t crc32_of(const std::string& data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string unicode_path_field(const ZipEntry& entry) {
  if (entry.unicode_path.empty()) return {};
  std::string body;
  body += '\x01';
  put32(body, crc32_of(entry.name));
  body += entry.unicode_path;
  std::string field;
  put16(field, 0x7075);
  put16(field, static_cast<std::uint32_t>(body.size()));
  return field + body;
}

}  // namespace

void write_stored_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  std::string local, central;
  for (const ZipEntry& entry : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(local.size());
    const std::uint32_t crc = crc32_of(entry.data) ^ (entry.damage_crc ? 0x1u : 0u);
    const std::uint32_t flags = (entry.utf8_flag ? 0x0800u : 0u) | (entry.encrypted ? 0x0001u : 0u);
    const std::string extra = unicode_path_field(entry);
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    const auto name_size = static_cast<std::uint32_t>(entry.name.size());
    const auto extra_size = static_cast<std::uint32_t>(extra.size());
    put32(local, 0x04034b50);
    put16(local, 20);
    put16(local, flags);
    put16(local, 0);  // stored
    put16(local, 0);
    put16(local, 0x21);
    put32(local, crc);
    put32(local, size);
    put32(local, size);
    put16(local, name_size);
    put16(local, extra_size);
    local += entry.name + extra + entry.data;

    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, flags);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, name_size);
    put16(central, extra_size);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, 0);
    put32(central, offset);
    central += entry.name + extra;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(local.size()));
  put16(end, 0);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << local << central << end;
}

void write_deflated_zip(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // libzip takes the name as UTF-8 text on every system.
  const std::u8string name_text = file.u8string();
  zip_t* archive = zip_open(reinterpret_cast<const char*>(name_text.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
}

}  // namespace mykestrix::test
