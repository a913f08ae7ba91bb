#pragma once
// Embedded assets: a read-only table of the built front end, looked up by exact path
// ("/index.html", "/assets/index-abc.js"), each file stored brotli-compressed and decoded
// each time it is served. The table also carries the global script hashes
// ("sha256-<base64>"); they stay in the table. The pages are served without a
// content-security policy.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::shell {

struct EmbeddedAsset {
  std::string_view path;                 // with a leading "/"
  std::span<const std::uint8_t> brotli;  // a brotli stream (RFC 7932)
  std::string_view mime;                 // "text/html", "application/javascript", ...
};

// The table; generated code holds the arrays, the table only points at them.
struct AssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_hashes;
};

struct ServedAsset {
  std::vector<std::uint8_t> bytes;  // decoded
  std::string mime;
  // The content-security policy header to send; empty: none (the configuration sets none).
  std::string content_security_policy;
};

// Looks `path` up by exact match. A query or fragment ("?v=1", "#x") is not part of the
// path and is cut off first; "/" serves "/index.html". Errors: "asset not found: {path}",
// "asset {path} is not a valid brotli stream".
std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view path);

// A mime type for a file name, by extension (for generated tables).
std::string_view mime_for_path(std::string_view path);

// Brotli helpers (the build and the tests compress; serving decodes).
std::expected<std::vector<std::uint8_t>, std::string> brotli_decode(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> brotli_encode(std::span<const std::uint8_t> data);

}  // namespace mykestrix::shell
