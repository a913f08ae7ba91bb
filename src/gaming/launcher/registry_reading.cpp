#include "gaming/launcher/registry_reading.h"

namespace mykestrix::gaming {

std::optional<platform::RegKey> open_local_machine_key(std::string_view path) {
  auto key = platform::Registry::machine().open({platform::RegRoot::LocalMachine, std::string(path)});
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::optional<std::vector<std::string>> collect_subkey_names(const platform::RegKey& key) {
  std::vector<std::string> names;
  for (std::size_t index = 0;; ++index) {
    auto name = key.subkey_at(index);
    if (!name) {
      if (name.error().code == platform::ERROR_NO_MORE_ITEMS) return names;
      return std::nullopt;
    }
    names.push_back(std::move(*name));
  }
}

std::string read_string_value(const platform::RegKey& key, std::string_view name) {
  auto value = key.query(name);
  if (!value) return {};
  auto text = value->as_string();
  return text ? *text : std::string();
}

}  // namespace mykestrix::gaming
