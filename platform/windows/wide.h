#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the W calls' text). Invalid input becomes
// U+FFFD, as MultiByteToWideChar and WideCharToMultiByte make it.
#include <string>
#include <string_view>

namespace mykestrix::platform::windows {

std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);

}  // namespace mykestrix::platform::windows
