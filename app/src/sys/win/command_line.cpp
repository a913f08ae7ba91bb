#include "sys/win/command_line.h"

#include <new>

#include "sys/win/wide.h"

namespace kxmirror {

namespace {

// Inside quotes the splitter reads 2n backslashes before a quote as n backslashes and the quote
// as a delimiter, 2n+1 as n backslashes and a literal quote; backslashes before anything else
// are literal.
void append_quoted(std::string& out, const char* arg) {
  out += '"';
  std::size_t backslashes = 0;
  for (const char* p = arg; *p; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += *p;
  }
  // The closing quote follows: trailing backslashes must not escape it.
  out.append(backslashes * 2, '\\');
  out += '"';
}

}  // namespace

std::string vl_command_join_windows(const char* const argv[]) {
  std::string out;
  for (std::size_t i = 0; argv[i]; ++i) {
    if (i) {
      out += ' ';
    }
    append_quoted(out, argv[i]);
  }
  return out;
}

std::optional<std::wstring> vl_command_serialize_windows(const char* const argv[]) {
  try {
    return vl_str_to_wchars(vl_command_join_windows(argv).c_str());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace kxmirror
