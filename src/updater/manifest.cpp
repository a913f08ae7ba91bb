#include "updater/manifest.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace mykestrix::shell::updater {

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
  // Semantic versions forbid leading zeros in numeric parts.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

bool identifier_ok(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

std::expected<std::string, std::string> text_field(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
    return std::unexpected(fmt::format("the update manifest has no `{}` text", key));
  return it->get<std::string>();
}

std::optional<std::string> optional_text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::expected<Version, std::string> parse_version(std::string_view text) {
  const auto bad = [&] { return std::unexpected(fmt::format("`{}` is not a version (MAJOR.MINOR.PATCH)", text)); };
  std::string_view rest = text;
  if (rest.starts_with('v')) rest.remove_prefix(1);
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.'))
      if (!identifier_ok(id)) return bad();
    rest = rest.substr(0, plus);
  }
  Version v;
  v.text = std::string(text);
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (!identifier_ok(id) || (all_digits(id) && !number(id))) return bad();
      v.pre.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto parts = split(rest, '.');
  if (parts.size() != 3) return bad();
  auto major = number(parts[0]);
  auto minor = number(parts[1]);
  auto patch = number(parts[2]);
  if (!major || !minor || !patch) return bad();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    if (x == y) continue;
    const bool xn = all_digits(x);
    const bool yn = all_digits(y);
    if (xn && yn) {
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x < y ? -1 : 1;
    }
    if (xn != yn) return xn ? -1 : 1;  // numeric identifiers sort below alphanumeric ones
    return x < y ? -1 : 1;
  }
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

std::expected<UpdateManifest, std::string> manifest_from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::unexpected(std::string("the update manifest is not a JSON object"));
  auto version_text = text_field(j, "version");
  if (!version_text) return std::unexpected(version_text.error());
  auto version = parse_version(*version_text);
  if (!version) return std::unexpected(fmt::format("the update manifest's version: {}", version.error()));
  auto url = text_field(j, "url");
  if (!url) return std::unexpected(url.error());
  if (!url->starts_with("https://"))
    return std::unexpected(std::string("the update manifest's package URL is not an https URL"));
  auto signature = text_field(j, "signature");
  if (!signature) return std::unexpected(signature.error());
  UpdateManifest m;
  m.version = std::move(*version);
  m.notes = optional_text(j, "notes");
  m.pub_date = optional_text(j, "pub_date");
  m.url = std::move(*url);
  m.signature = std::move(*signature);
  m.raw = j;
  return m;
}

std::string package_file_name(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  const auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string name;
  for (const char c : last) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_';
    name.push_back(ok ? c : '_');
  }
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) return "update-package.exe";
  return name;
}

}  // namespace mykestrix::shell::updater
