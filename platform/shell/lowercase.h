#pragma once
// Case folding for the names the shell compares without case: grant identifiers, URL schemes
// and hosts, accelerator key names, link prefixes.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace mykestrix::shell {

inline std::string lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace mykestrix::shell
