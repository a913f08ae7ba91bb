#include "platform/shell/assets.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <fmt/format.h>

namespace mykestrix::shell {

std::expected<std::vector<std::uint8_t>, std::string> brotli_decode(std::span<const std::uint8_t> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected(std::string("out of memory"));
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[16384];
  std::size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  BrotliDecoderResult result;
  do {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
    return std::unexpected(std::string("not a valid brotli stream"));
  return out;
}

std::vector<std::uint8_t> brotli_encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(),
                        &size, out.data());
  out.resize(size);
  return out;
}

std::string_view mime_for_path(std::string_view path) {
  auto dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  struct Entry {
    std::string_view ext, mime;
  };
  static constexpr Entry table[] = {
      {"html", "text/html"},        {"js", "text/javascript"}, {"mjs", "text/javascript"},  {"css", "text/css"},
      {"json", "application/json"}, {"svg", "image/svg+xml"},  {"png", "image/png"},        {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},      {"webp", "image/webp"},      {"ico", "image/x-icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},   {"ttf", "font/ttf"},         {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},     {"map", "application/json"}, {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},         {"webm", "video/webm"}};
  for (const auto& e : table)
    if (e.ext == ext) return e.mime;
  return "application/octet-stream";
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view path) {
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& asset : table.assets) {
    if (asset.path != path) continue;
    auto bytes = brotli_decode(asset.brotli);
    if (!bytes) return std::unexpected(fmt::format("asset {} is not a valid brotli stream", path));
    return ServedAsset{std::move(*bytes), std::string(asset.mime), std::string()};
  }
  return std::unexpected(fmt::format("asset not found: {}", path));
}

}  // namespace mykestrix::shell
