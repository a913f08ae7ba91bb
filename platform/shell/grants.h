#pragma once
// Permission grants: which plugin commands a window's pages may call, and within which
// path and URL scopes. Plain records, read from the project's grant files (config/).
//
// Resolution for a call of `plugin:P|C` from window L:
// 1. the grant sets whose windows include L apply; the others are ignored;
// 2. a deny permission for C in any applying set refuses the call (denials first);
// 3. without an allow permission for C in an applying set, the call is refused;
// 4. when P has scopes (global ones, or ones attached to C's allow permissions), every path
//    the call names must match an allowed path pattern and no denied one, and every URL an
//    allowed URL pattern and no denied one, else the call is refused as out of scope. A path
//    is only limited by path patterns and a URL by URL patterns: where a plugin has none of
//    a kind, that kind is not limited.
// The program's own commands (no "plugin:" prefix) are never checked.
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

// One scope entry: {"path": "$APPDATA/**"} or {"url": "https://*.example.com/**"}.
struct ScopeEntry {
  std::string path;
  std::string url;
};

// A permission of a grant set: "store:allow-get", "fs:deny-write", or a plugin's scope
// permission "fs:scope" (global scope entries, no command). A plain "P:allow-C" may carry
// scope entries that apply to C only.
struct Permission {
  std::string identifier;
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<Permission> permissions;
};

struct Grants {
  std::vector<Capability> capabilities;
};

std::expected<Capability, std::string> capability_from_json(const nlohmann::json& j);
nlohmann::json capability_to_json(const Capability& c);

// Values for the base-directory variables of path patterns ("$APPDATA" -> Windows path
// text of the app data folder, "$HOME", "$TEMP", ...). Missing variables never match.
using ScopeVariables = std::map<std::string, std::string, std::less<>>;

enum class Access { Allowed, Denied, OutOfScope };

struct AccessDecision {
  Access access = Access::Denied;
  std::string message;  // empty when allowed
};

// Decides one plugin call. `args` are the call's arguments (paths and URLs are taken from
// "path", "fromPath", "toPath", "oldPath", "newPath", "url" and "clientConfig.url").
AccessDecision check_access(const Grants& grants, const ScopeVariables& vars, std::string_view window,
                            std::string_view plugin, std::string_view command, const nlohmann::json& args);

// Pattern matching used by the scopes (exposed for tests): `*` matches within one path
// segment, `**` any number of segments. Paths compare without regard to case or slash
// kind, after "." and ".." are resolved; URLs are split into scheme, host and path, and a
// URL with user information or a malformed authority never matches.
bool path_matches(std::string_view pattern, std::string_view path);
bool url_matches(std::string_view pattern, std::string_view url);

}  // namespace mykestrix::shell
