#pragma once
// Debug forms that messages embed:
//  - debug_string: the text in double quotes; \" \\ \t \r \n \0 escaped, other control and
//    non-printable characters and combining marks as \u{hex} (lower-case, no leading zeros),
//    everything else (the apostrophe included) as itself;
//  - debug_value: Null, Bool(true), Number(1.5), String("x"), Array [..], Object {"k": ..}.
#include <string>
#include <string_view>

#include "json/value.h"

namespace mykestrix::json {

std::string debug_string(std::string_view text);
void append_debug_string(std::string& out, std::string_view text);
std::string debug_value(const Value& v);

}  // namespace mykestrix::json
