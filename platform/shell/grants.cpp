#include "platform/shell/grants.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "platform/shell/lowercase.h"

namespace mykestrix::shell {
namespace {

// "P:allow-C" / "P:deny-C" / "P:scope"
struct ParsedId {
  std::string plugin;
  enum class Kind { Allow, Deny, Scope } kind = Kind::Allow;
  std::string command;
};

std::optional<ParsedId> parse_identifier(std::string_view id) {
  auto colon = id.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  ParsedId p;
  p.plugin = std::string(id.substr(0, colon));
  std::string_view rest = id.substr(colon + 1);
  if (rest == "scope") {
    p.kind = ParsedId::Kind::Scope;
    return p;
  }
  if (rest.starts_with("allow-") && rest.size() > 6) {
    p.kind = ParsedId::Kind::Allow;
    p.command = std::string(rest.substr(6));
    return p;
  }
  if (rest.starts_with("deny-") && rest.size() > 5) {
    p.kind = ParsedId::Kind::Deny;
    p.command = std::string(rest.substr(5));
    return p;
  }
  return std::nullopt;
}

std::expected<std::vector<ScopeEntry>, std::string> scope_list(const nlohmann::json& j, std::string_view what) {
  std::vector<ScopeEntry> out;
  if (j.is_null()) return out;
  if (!j.is_array()) return std::unexpected(fmt::format("{} must be a list", what));
  for (const auto& e : j) {
    ScopeEntry entry;
    if (e.is_object() && e.contains("path") && e["path"].is_string()) {
      entry.path = e["path"].get<std::string>();
    } else if (e.is_object() && e.contains("url") && e["url"].is_string()) {
      entry.url = e["url"].get<std::string>();
    } else {
      return std::unexpected(fmt::format("{}: each entry is {{\"path\": text}} or {{\"url\": text}}", what));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

nlohmann::json scope_json(const std::vector<ScopeEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entries) {
    if (!e.path.empty())
      out.push_back({{"path", e.path}});
    else
      out.push_back({{"url", e.url}});
  }
  return out;
}

// --- glob over segments ---------------------------------------------------------------

bool segment_matches(std::string_view pat, std::string_view s) {
  // '*' any run, '?' one character; iterative with backtracking to the last '*'.
  std::size_t p = 0, i = 0, star = std::string_view::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && (pat[p] == '?' || pat[p] == s[i])) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

bool segments_match(const std::vector<std::string>& pat, std::size_t i, const std::vector<std::string>& s,
                    std::size_t j) {
  while (i < pat.size()) {
    if (pat[i] == "**") {
      if (i + 1 == pat.size()) return true;
      for (std::size_t k = j; k <= s.size(); ++k)
        if (segments_match(pat, i + 1, s, k)) return true;
      return false;
    }
    if (j >= s.size() || !segment_matches(pat[i], s[j])) return false;
    ++i;
    ++j;
  }
  return j == s.size();
}

// Splits on '/' and resolves "." and ".."; nullopt when ".." would leave the root.
std::optional<std::vector<std::string>> split_normalized(std::string_view text, bool keep_dots_literal) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    std::string_view seg = text.substr(start, slash - start);
    start = slash + 1;
    if (seg.empty() || (!keep_dots_literal && seg == ".")) continue;
    if (!keep_dots_literal && seg == "..") {
      if (out.size() <= 1) return std::nullopt;  // the first segment is the drive or root
      out.pop_back();
      continue;
    }
    out.emplace_back(seg);
  }
  return out;
}

std::string path_text(std::string_view p) {
  std::string s(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  // "\\?\C:\x" -> "C:/x"
  if (s.starts_with("//?/")) s = s.substr(4);
  return lowercase(s);
}

bool is_absolute_path(std::string_view p) {
  return (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') || p.starts_with("/");
}

std::optional<std::string> substitute(std::string_view pattern, const ScopeVariables& vars) {
  if (!pattern.starts_with("$")) return std::string(pattern);
  std::size_t end = 1;
  while (end < pattern.size() && (std::isalnum(static_cast<unsigned char>(pattern[end])) || pattern[end] == '_')) ++end;
  auto it = vars.find(pattern.substr(1, end - 1));
  if (it == vars.end()) return std::nullopt;
  return it->second + std::string(pattern.substr(end));
}

// --- URLs ----------------------------------------------------------------------------

struct UrlParts {
  std::string scheme;
  bool hierarchical = false;
  std::string authority;  // lower case
  std::string path;       // "/..." for hierarchical URLs; the opaque rest otherwise
};

std::optional<UrlParts> split_url(std::string_view url, bool pattern) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  UrlParts u;
  u.scheme = lowercase(url.substr(0, colon));
  for (char c : u.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) {
    u.path = std::string(rest);
    return u;
  }
  u.hierarchical = true;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (!pattern) {
    if (authority.empty()) return std::nullopt;
    for (char c : authority)
      if (c == '@' || c == '\\' || c == ' ' || static_cast<unsigned char>(c) < 0x21) return std::nullopt;
    auto q = rest.find_first_of("?#");
    if (q != std::string_view::npos) rest = rest.substr(0, q);
  }
  u.authority = lowercase(authority);
  u.path = std::string(rest);
  return u;
}

// --- subjects ------------------------------------------------------------------------

struct Subject {
  bool url = false;
  std::string text;
};

std::vector<Subject> subjects_of(const nlohmann::json& args) {
  std::vector<Subject> out;
  if (!args.is_object()) return out;
  for (const char* key : {"path", "fromPath", "toPath", "oldPath", "newPath"}) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) out.push_back({false, it->get<std::string>()});
  }
  if (auto it = args.find("url"); it != args.end() && it->is_string()) out.push_back({true, it->get<std::string>()});
  if (auto cc = args.find("clientConfig"); cc != args.end() && cc->is_object()) {
    if (auto it = cc->find("url"); it != cc->end() && it->is_string()) out.push_back({true, it->get<std::string>()});
  }
  return out;
}

bool entry_matches(const ScopeEntry& entry, const Subject& subject, const ScopeVariables& vars) {
  if (subject.url) {
    return !entry.url.empty() && url_matches(entry.url, subject.text);
  }
  if (entry.path.empty()) return false;
  auto pattern = substitute(entry.path, vars);
  return pattern && path_matches(*pattern, subject.text);
}

}  // namespace

bool path_matches(std::string_view pattern, std::string_view path) {
  std::string p = path_text(path);
  std::string pat = path_text(pattern);
  if (!is_absolute_path(p) || !is_absolute_path(pat)) return false;
  auto ps = split_normalized(p, false);
  auto pats = split_normalized(pat, true);
  if (!ps || !pats) return false;
  return segments_match(*pats, 0, *ps, 0);
}

bool url_matches(std::string_view pattern, std::string_view url) {
  auto u = split_url(url, false);
  auto p = split_url(pattern, true);
  if (!u || !p || u->scheme != p->scheme || u->hierarchical != p->hierarchical) return false;
  if (!u->hierarchical) return segment_matches(p->path, u->path);
  if (!segment_matches(p->authority, u->authority)) return false;
  if (p->path.empty()) return true;  // "https://host" stands for every page of the host
  std::string up = u->path.empty() ? std::string("/") : u->path;
  auto us = split_normalized("u" + up, false);  // a leading stand-in segment keeps ".." inside
  auto ps = split_normalized("u" + p->path, true);
  if (!us || !ps) return false;
  return segments_match(*ps, 0, *us, 0);
}

std::expected<Capability, std::string> capability_from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::unexpected(std::string("a grant set is a JSON object"));
  Capability c;
  if (!j.contains("identifier") || !j["identifier"].is_string())
    return std::unexpected(std::string("a grant set needs a text identifier"));
  c.identifier = j["identifier"].get<std::string>();
  c.description = j.value("description", std::string());
  if (!j.contains("windows") || !j["windows"].is_array())
    return std::unexpected(fmt::format("grant set {}: windows must be a list of labels", c.identifier));
  for (const auto& w : j["windows"]) {
    if (!w.is_string()) return std::unexpected(fmt::format("grant set {}: a window label is text", c.identifier));
    c.windows.push_back(w.get<std::string>());
  }
  if (!j.contains("permissions") || !j["permissions"].is_array())
    return std::unexpected(fmt::format("grant set {}: permissions must be a list", c.identifier));
  for (const auto& p : j["permissions"]) {
    Permission perm;
    if (p.is_string()) {
      perm.identifier = p.get<std::string>();
    } else if (p.is_object() && p.contains("identifier") && p["identifier"].is_string()) {
      perm.identifier = p["identifier"].get<std::string>();
      auto allow = scope_list(p.value("allow", nlohmann::json()), perm.identifier + " allow");
      if (!allow) return std::unexpected(fmt::format("grant set {}: {}", c.identifier, allow.error()));
      auto deny = scope_list(p.value("deny", nlohmann::json()), perm.identifier + " deny");
      if (!deny) return std::unexpected(fmt::format("grant set {}: {}", c.identifier, deny.error()));
      perm.allow = std::move(*allow);
      perm.deny = std::move(*deny);
    } else {
      return std::unexpected(
          fmt::format("grant set {}: a permission is text or {{identifier, allow, deny}}", c.identifier));
    }
    if (!parse_identifier(perm.identifier))
      return std::unexpected(fmt::format("grant set {}: unknown permission \"{}\"", c.identifier, perm.identifier));
    c.permissions.push_back(std::move(perm));
  }
  return c;
}

nlohmann::json capability_to_json(const Capability& c) {
  nlohmann::json perms = nlohmann::json::array();
  for (const auto& p : c.permissions) {
    if (p.allow.empty() && p.deny.empty()) {
      perms.push_back(p.identifier);
    } else {
      nlohmann::json e = {{"identifier", p.identifier}};
      if (!p.allow.empty()) e["allow"] = scope_json(p.allow);
      if (!p.deny.empty()) e["deny"] = scope_json(p.deny);
      perms.push_back(std::move(e));
    }
  }
  return {{"identifier", c.identifier}, {"description", c.description}, {"windows", c.windows}, {"permissions", perms}};
}

AccessDecision check_access(const Grants& grants, const ScopeVariables& vars, std::string_view window,
                            std::string_view plugin, std::string_view command, const nlohmann::json& args) {
  bool allowed = false;
  bool denied = false;
  std::vector<const ScopeEntry*> allow_scope, deny_scope;
  for (const auto& cap : grants.capabilities) {
    if (std::find(cap.windows.begin(), cap.windows.end(), window) == cap.windows.end() &&
        std::find(cap.windows.begin(), cap.windows.end(), "*") == cap.windows.end())
      continue;
    for (const auto& perm : cap.permissions) {
      auto id = parse_identifier(perm.identifier);
      if (!id || id->plugin != plugin) continue;
      const bool for_command = id->kind == ParsedId::Kind::Scope || id->command == command;
      if (!for_command) continue;
      if (id->kind == ParsedId::Kind::Deny) denied = true;
      if (id->kind == ParsedId::Kind::Allow) allowed = true;
      for (const auto& e : perm.allow) allow_scope.push_back(&e);
      for (const auto& e : perm.deny) deny_scope.push_back(&e);
    }
  }
  if (denied) return {Access::Denied, fmt::format("{}.{} is denied for window \"{}\"", plugin, command, window)};
  if (!allowed) return {Access::Denied, fmt::format("{}.{} not allowed for window \"{}\"", plugin, command, window)};
  auto same_kind = [](const ScopeEntry* e, const Subject& s) { return s.url ? !e->url.empty() : !e->path.empty(); };
  for (const auto& subject : subjects_of(args)) {
    // A scope of URLs says nothing about paths and the other way round.
    bool scoped = false;
    for (const ScopeEntry* e : deny_scope) {
      if (!same_kind(e, subject)) continue;
      scoped = true;
      if (entry_matches(*e, subject, vars))
        return {Access::OutOfScope, fmt::format("{}.{}: {} is denied by the scope", plugin, command, subject.text)};
    }
    bool inside = false;
    for (const ScopeEntry* e : allow_scope) {
      if (!same_kind(e, subject)) continue;
      scoped = true;
      if (entry_matches(*e, subject, vars)) {
        inside = true;
        break;
      }
    }
    if (scoped && !inside)
      return {Access::OutOfScope, fmt::format("{}.{}: {} is outside the allowed scope", plugin, command, subject.text)};
  }
  return {Access::Allowed, {}};
}

}  // namespace mykestrix::shell
