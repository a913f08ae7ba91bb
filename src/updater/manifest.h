#pragma once
// The update manifest (see README.md beside this file) and version order.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::shell::updater {

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]", an optional leading "v"; ordered as semantic versions
// (build metadata ignored, a pre-release below its release).
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers
  std::string text;              // as written
};
std::expected<Version, std::string> parse_version(std::string_view text);
// <0, 0, >0 as a is older, the same, newer than b.
int compare_versions(const Version& a, const Version& b);

struct UpdateManifest {
  Version version;
  std::optional<std::string> notes;     // release notes
  std::optional<std::string> pub_date;  // RFC 3339
  std::string url;                      // the package, https
  std::string signature;                // Base64 of the package's minisign signature file
  nlohmann::json raw;                   // the manifest as received
};
std::expected<UpdateManifest, std::string> manifest_from_json(const nlohmann::json& j);

// The package's file name: the last path segment of its URL (no query), made safe as a
// file name; "update-package.exe" when the URL has none.
std::string package_file_name(std::string_view url);

}  // namespace mykestrix::shell::updater
