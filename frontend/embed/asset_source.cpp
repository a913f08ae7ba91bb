#include "frontend/embed/asset_source.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "crypto/sha256.h"
#include "platform/shell/assets.h"

namespace mykestrix::frontend {
namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(4 * ((size + 2) / 3));
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    const unsigned int group = (static_cast<unsigned int>(data[i]) << 16) |
                               (left > 1 ? static_cast<unsigned int>(data[i + 1]) << 8 : 0u) |
                               (left > 2 ? static_cast<unsigned int>(data[i + 2]) : 0u);
    out += alphabet[(group >> 18) & 0x3f];
    out += alphabet[(group >> 12) & 0x3f];
    out += left > 1 ? alphabet[(group >> 6) & 0x3f] : '=';
    out += left > 2 ? alphabet[group & 0x3f] : '=';
  }
  return out;
}

unsigned char hex_value(char c) {
  return static_cast<unsigned char>(c <= '9' ? c - '0' : c - 'a' + 10);
}

std::string sha256_hash_text(std::string_view text) {
  const std::string hex = crypto::sha256_hex(text);
  std::array<unsigned char, 32> digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<unsigned char>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
  return "sha256-" + base64(digest.data(), digest.size());
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive search of an ASCII needle.
std::size_t find_ci(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j) same = lower(hay[i + j]) == needle[j];
    if (same) return i;
  }
  return std::string_view::npos;
}

// True when the attribute text of a start tag names a src attribute.
bool has_src_attribute(std::string_view attributes) {
  for (std::size_t at = find_ci(attributes, "src", 0); at != std::string_view::npos;
       at = find_ci(attributes, "src", at + 1)) {
    const bool starts_name = at == 0 || attributes[at - 1] == ' ' || attributes[at - 1] == '\t' ||
                             attributes[at - 1] == '\n' || attributes[at - 1] == '\r';
    std::size_t after = at + 3;
    while (after < attributes.size() && attributes[after] == ' ') ++after;
    if (starts_name && after < attributes.size() && attributes[after] == '=') return true;
  }
  return false;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(fmt::format("cannot read {}", file.string()));
  return bytes;
}

// A C++ string literal for a path or a hash: these hold no quotes or backslashes in
// practice, but escape them anyway so an odd file name cannot break the generated source.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
      continue;
    }
    out += c;
  }
  return out + "\"";
}

void append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 5 + bytes.size() / 16 + 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out += "\n   ";
    out += " 0x";
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xf];
    out += ',';
  }
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while ((at = find_ci(html, "<script", at)) != std::string_view::npos) {
    const std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = find_ci(html, "</script", tag_end + 1);
    if (close == std::string_view::npos) break;
    const std::string_view attributes = html.substr(at + 7, tag_end - at - 7);
    if (!has_src_attribute(attributes))
      hashes.push_back(sha256_hash_text(html.substr(tag_end + 1, close - tag_end - 1)));
    at = close + 8;
  }
  return hashes;
}

std::expected<std::string, std::string> asset_table_source(const std::filesystem::path& dist) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dist / "index.html", ec))
    return std::unexpected(fmt::format("{} holds no index.html: build the front end first", dist.string()));

  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(dist, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  if (ec) return std::unexpected(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
  // In path order, not the file system's listing order, so that the script hashes come in the
  // same order on every system and the table is the same bytes wherever it is generated.
  std::sort(files.begin(), files.end());

  struct Entry {
    std::string path;
    std::vector<std::uint8_t> compressed;
  };
  std::vector<Entry> entries;
  std::vector<std::string> hashes;
  for (const auto& file : files) {
    auto bytes = read_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    std::string path = "/" + file.lexically_relative(dist).generic_string();
    if (shell::mime_for_path(path) == "text/html") {
      auto found = inline_script_hashes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      hashes.insert(hashes.end(), found.begin(), found.end());
    }
    entries.push_back({std::move(path), shell::brotli_encode(*bytes)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  std::string out =
      "// Generated at build time from the front end's build folder. Do not edit.\n"
      "#include \"frontend/embed/embedded_assets.h\"\n\n"
      "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
      "namespace mykestrix::frontend {\nnamespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += fmt::format("// {}\nconstexpr std::uint8_t asset_{}[] = {{", entries[i].path, i);
    append_bytes(out, entries[i].compressed);
    out += "\n};\n\n";
  }
  out += "const std::array<shell::EmbeddedAsset, " + std::to_string(entries.size()) + "> assets = {{\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += fmt::format("    {{{}, asset_{}, {}}},\n", cpp_literal(entries[i].path), i,
                       cpp_literal(shell::mime_for_path(entries[i].path)));
  }
  out += "}};\n\n";
  out += "const std::array<std::string_view, " + std::to_string(hashes.size()) + "> script_hashes = {{\n";
  for (const auto& hash : hashes) out += "    " + cpp_literal(hash) + ",\n";
  out +=
      "}};\n\n}  // namespace\n\n"
      "shell::AssetTable embedded_assets() { return {assets, script_hashes}; }\n\n"
      "}  // namespace mykestrix::frontend\n";
  return out;
}

}  // namespace mykestrix::frontend
