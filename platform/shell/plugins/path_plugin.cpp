#include "platform/shell/plugins/path_plugin.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "platform/shell/base_dirs.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::path_plugin {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

// "C:" or "\\server\share" or "" (relative or rooted without a drive).
std::size_t prefix_length(std::string_view p) {
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') return 2;
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
    auto server_end = p.find_first_of("\\/", 2);
    if (server_end == std::string_view::npos) return p.size();
    auto share_end = p.find_first_of("\\/", server_end + 1);
    return share_end == std::string_view::npos ? p.size() : share_end;
  }
  return 0;
}

std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= p.size()) {
    auto end = p.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = p.size();
    if (end > start) out.emplace_back(p.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

bool is_absolute(std::string_view p) {
  if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && is_sep(p[2])) return true;
  return p.size() >= 2 && is_sep(p[0]) && is_sep(p[1]);
}

std::string normalize(std::string_view p) {
  const std::size_t plen = prefix_length(p);
  std::string prefix(p.substr(0, plen));
  std::replace(prefix.begin(), prefix.end(), '/', '\\');
  std::string_view rest = p.substr(plen);
  const bool rooted = !rest.empty() && is_sep(rest[0]);
  std::vector<std::string> out;
  for (auto& c : components(rest)) {
    if (c == ".") continue;
    if (c == "..") {
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!rooted && plen == 0)
        out.push_back(c);  // a relative path keeps its leading ".."
      continue;
    }
    out.push_back(c);
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) joined += (i ? "\\" : "") + out[i];
  if (rooted || (plen > 0 && prefix.size() > 2)) return prefix + "\\" + joined;
  if (plen > 0) return prefix + joined;
  return joined.empty() ? std::string(".") : joined;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (out.empty() || is_absolute(part)) {
      out = part;
      continue;
    }
    if (!is_sep(out.back())) out += '\\';
    out += std::string_view(part).substr(is_sep(part.front()) ? 1 : 0);
  }
  return normalize(out.empty() ? "." : out);
}

std::string dirname(std::string_view p) {
  std::string n = normalize(p);
  auto sep = n.rfind('\\');
  if (sep == std::string::npos) return n.size() == 2 && n[1] == ':' ? n + "\\" : std::string(".");
  if (sep < 3 && n.size() >= 2 && n[1] == ':') return n.substr(0, 2) + "\\";
  return n.substr(0, sep);
}

std::string basename(std::string_view p) {
  std::string n = normalize(p);
  auto sep = n.rfind('\\');
  return sep == std::string::npos ? n : n.substr(sep + 1);
}

std::string extname(std::string_view p) {
  std::string b = basename(p);
  auto dot = b.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return b.substr(dot + 1);
}

bool PathPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "resolve_directory") {
    auto directory = call.arg<std::string>("directory");
    if (!directory) return call.reject(directory.error()), true;
    std::string key = *directory;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto dirs = base_directories();
    auto it = dirs.find(key);
    if (it == dirs.end()) return call.reject(fmt::format("unknown directory {}", *directory)), true;
    call.resolve(it->second);
    return true;
  }
  if (command == "join") {
    auto parts = call.arg<std::vector<std::string>>("paths");
    if (!parts) return call.reject(parts.error()), true;
    call.resolve(join(*parts));
    return true;
  }
  using Fn = std::string (*)(std::string_view);
  Fn fn = command == "dirname"     ? static_cast<Fn>(dirname)
          : command == "basename"  ? static_cast<Fn>(basename)
          : command == "extname"   ? static_cast<Fn>(extname)
          : command == "normalize" ? static_cast<Fn>(normalize)
                                   : nullptr;
  if (fn == nullptr && command != "is_absolute") return false;
  auto path = call.arg<std::string>("path");
  if (!path) return call.reject(path.error()), true;
  if (fn)
    call.resolve(fn(*path));
  else
    call.resolve(is_absolute(*path));
  return true;
}

}  // namespace mykestrix::shell::path_plugin
