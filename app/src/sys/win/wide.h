#pragma once
// UTF-8 and UTF-16 text, converted by the system: the client's text is UTF-8, Windows' calls
// take and give UTF-16.

#include <optional>
#include <string>

namespace kxmirror {

// None when the text is not valid UTF-8 or memory runs out.
std::optional<std::wstring> vl_str_to_wchars(const char* utf8);
// None when the text is not valid UTF-16 or memory runs out.
std::optional<std::string> vl_str_from_wchars(const wchar_t* wide);

}  // namespace kxmirror
