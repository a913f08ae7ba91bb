#pragma once
// Minisign-format Ed25519 signatures, checked with libsodium.
//
// A public key file is two lines: "untrusted comment: ...", then the Base64 of the algorithm
// "Ed", the 8-byte key id and the 32-byte Ed25519 key. A signature file is four lines: an
// untrusted comment, the Base64 of the algorithm ("ED": the signed text is the BLAKE2b-512
// digest of the file; "Ed": the file itself), the key id and the 64-byte signature, then
// "trusted comment: ..." and the Base64 of the 64-byte global signature over the signature
// and the trusted comment's text. Both must check; nothing is trusted before that. Legacy
// signatures ("Ed", the whole file signed as it stands) are refused: minisign has made
// prehashed ones by default for years, and they can be checked while the file streams in.
//
// The updater's configuration and the update manifest carry these files Base64-encoded once
// more (padding optional), which `decode_base64_text` undoes.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace mykestrix::shell::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64, with or without padding; any other character is a failure.
std::expected<std::string, std::string> decode_base64_text(std::string_view text);

// Readers of the two files' texts; each failure says what is wrong.
std::expected<PublicKey, std::string> read_public_key(std::string_view file_text);
std::expected<Signature, std::string> read_signature(std::string_view file_text);

// The key id as minisign prints it (16 upper-case hex digits).
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Incremental check of one file's bytes against a signature and a key.
class Verifier {
 public:
  Verifier(PublicKey key, Signature signature);
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;
  ~Verifier();
  void update(std::span<const char> bytes);
  // Ends the check: success only when the key id, the file's signature and the global
  // signature all match.
  std::expected<void, std::string> finish();

 private:
  struct State;
  PublicKey key_;
  Signature signature_;
  std::unique_ptr<State> state_;
};

// Checks a whole file on disk.
std::expected<void, std::string> verify_file(const std::filesystem::path& file, const PublicKey& key,
                                             const Signature& signature);

}  // namespace mykestrix::shell::updater
