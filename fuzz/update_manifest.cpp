// What the update server sends: any bytes as the manifest, its Base64 signature text and a
// public key file give a result or a message, never a crash; a manifest that reads has an
// https package URL and a version that orders equal to itself.
#include <nlohmann/json.hpp>

#include "fuzz/harness.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace updater = mykestrix::shell::updater;

int main() {
  const std::string input = read_stdin();
  const auto json = nlohmann::json::parse(input, nullptr, false);
  if (!json.is_discarded()) {
    if (auto manifest = updater::manifest_from_json(json)) {
      FUZZ_CHECK(manifest->url.starts_with("https://"));
      FUZZ_CHECK(updater::compare_versions(manifest->version, manifest->version) == 0);
      FUZZ_CHECK(!updater::package_file_name(manifest->url).empty());
    } else {
      FUZZ_CHECK(!manifest.error().empty());
    }
  }
  if (auto text = updater::decode_base64_text(input)) {
    if (auto signature = updater::read_signature(*text); !signature) FUZZ_CHECK(!signature.error().empty());
  }
  if (auto key = updater::read_public_key(input); !key) FUZZ_CHECK(!key.error().empty());
  if (auto signature = updater::read_signature(input); !signature) FUZZ_CHECK(!signature.error().empty());
  (void)updater::parse_version(input);
  return 0;
}
