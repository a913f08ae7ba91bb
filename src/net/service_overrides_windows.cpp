// On Windows there is no machine profile: the product uses its compiled-in settings. Only a
// test build (MYKESTRIX_NET_TEST_HOOK) reads replacements, from the JSON object of text
// values in the file MYKESTRIX_TEST_SERVICES names, on every call.
#include "net/service_overrides.h"

#ifdef MYKESTRIX_NET_TEST_HOOK
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#endif

namespace mykestrix::net::detail {

std::optional<std::string> service_override([[maybe_unused]] std::string_view key) {
#ifdef MYKESTRIX_NET_TEST_HOOK
  const wchar_t* file = _wgetenv(L"MYKESTRIX_TEST_SERVICES");
  if (file == nullptr || *file == L'\0') return std::nullopt;
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  if (!in) return std::nullopt;
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
#else
  return std::nullopt;
#endif
}

}  // namespace mykestrix::net::detail
