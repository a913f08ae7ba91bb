#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include <fmt/format.h>

namespace mykestrix::shell::updater {

namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The file's lines, without "\r\n" or "\n" ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

template <std::size_t N>
void copy_to(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

std::expected<std::string, std::string> decode_base64_text(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else
      return std::unexpected(std::string("not Base64 text"));
    if (padding > 0) return std::unexpected(std::string("not Base64 text (data after padding)"));
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  // A lone sextet (one character past a group) cannot hold a byte; a padded group must be whole.
  if (bits >= 6 || padding > 2 || (padding > 0 && (text.size() % 4) != 0))
    return std::unexpected(std::string("not Base64 text (cut short)"));
  return out;
}

std::expected<PublicKey, std::string> read_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
    return std::unexpected(std::string("the public key is not a minisign public key file"));
  auto bytes = decode_base64_text(lines[1]);
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed"))
    return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
  PublicKey key;
  copy_to(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_to(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  auto bytes = decode_base64_text(lines[1]);
  if (!bytes || bytes->size() != 74) return std::unexpected(std::string("the signature line is malformed"));
  if (bytes->starts_with("Ed"))
    return std::unexpected(std::string("legacy minisign signatures (not prehashed) are not accepted"));
  if (!bytes->starts_with("ED")) return std::unexpected(std::string("the signature is not an Ed25519 signature"));
  auto global = decode_base64_text(lines[3]);
  if (!global || global->size() != 64) return std::unexpected(std::string("the global signature line is malformed"));
  Signature signature;
  copy_to(signature.key_id, std::string_view(*bytes).substr(2, 8));
  copy_to(signature.signature, std::string_view(*bytes).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  copy_to(signature.global_signature, *global);
  return signature;
}

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
  // minisign prints the id as one little-endian 64-bit number.
  std::string text;
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) text += fmt::format("{:02X}", *it);
  return text;
}

struct Verifier::State {
  crypto_generichash_state hash;
};

Verifier::Verifier(PublicKey key, Signature signature)
    : key_(key), signature_(std::move(signature)), state_(std::make_unique<State>()) {
  sodium_ready();
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Verifier::~Verifier() = default;

void Verifier::update(std::span<const char> bytes) {
  crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::expected<void, std::string> Verifier::finish() {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  if (signature_.key_id != key_.key_id)
    return std::unexpected(fmt::format("the package was signed with key {}, not with the configured key {}",
                                       key_id_text(signature_.key_id), key_id_text(key_.key_id)));
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  if (crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(), key_.key.data()) != 0)
    return std::unexpected(std::string("the package's signature does not match its content"));
  std::vector<unsigned char> global(signature_.signature.begin(), signature_.signature.end());
  global.insert(global.end(), signature_.trusted_comment.begin(), signature_.trusted_comment.end());
  if (crypto_sign_verify_detached(signature_.global_signature.data(), global.data(), global.size(), key_.key.data()) !=
      0)
    return std::unexpected(std::string("the signature's trusted comment does not match its global signature"));
  return {};
}

std::expected<void, std::string> verify_file(const std::filesystem::path& file, const PublicKey& key,
                                             const Signature& signature) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
  Verifier verifier(key, signature);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    verifier.update(std::span<const char>(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return std::unexpected(fmt::format("cannot read {}", file.string()));
  return verifier.finish();
}

}  // namespace mykestrix::shell::updater
