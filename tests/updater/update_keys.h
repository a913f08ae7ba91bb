#pragma once
// Signing keys made with Debian's minisign for the updater tests: a key pair in a temp
// folder, packages signed with it, and the Base64 forms the configuration and the manifest
// carry.
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace mykestrix::updater::test {

class SigningKey {
 public:
  SigningKey();  // minisign -G, without a password
  // The public key file as the configuration holds it (Base64 of its text).
  std::string config_pubkey() const;
  // Signs `file` (minisign -S; `legacy`: -l, the old unhashed form) and answers the
  // signature file's text.
  std::string sign(const std::filesystem::path& file, bool legacy = false) const;
  const std::filesystem::path& public_file() const { return public_file_; }

 private:
  mykestrix::test::TempDir dir_{"mk-update-key"};
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

std::string base64(const std::string& bytes);

}  // namespace mykestrix::updater::test
