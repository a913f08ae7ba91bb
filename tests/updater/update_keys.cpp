#include "tests/updater/update_keys.h"

#include <stdexcept>

#include "platform/process.h"
#include "tests/support/files.h"

namespace mykestrix::updater::test {

namespace {

void run_minisign(std::vector<std::string> args) {
  platform::ProcessOptions options;
  options.program = MYKESTRIX_MINISIGN;
  options.args = std::move(args);
  options.time_limit = std::chrono::seconds(30);
  auto ran = platform::run_process(options);
  if (!ran || ran->exit_code != 0)
    throw std::runtime_error("minisign failed: " + (ran ? ran->stderr_text : ran.error().display()));
}

}  // namespace

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

SigningKey::SigningKey() {
  public_file_ = dir_.path() / "update.pub";
  secret_file_ = dir_.path() / "update.key";
  run_minisign({"-G", "-W", "-p", public_file_.string(), "-s", secret_file_.string()});
}

std::string SigningKey::config_pubkey() const { return base64(mykestrix::test::read_file(public_file_)); }

std::string SigningKey::sign(const std::filesystem::path& file, bool legacy) const {
  const auto signature = dir_.path() / (file.filename().string() + ".minisig");
  std::vector<std::string> args{"-S", "-s", secret_file_.string(), "-m", file.string(), "-x", signature.string()};
  if (legacy) args.push_back("-l");
  run_minisign(args);
  return mykestrix::test::read_file(signature);
}

}  // namespace mykestrix::updater::test
