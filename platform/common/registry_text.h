#pragma once
// Text helpers of the registry: names compared as Windows compares them (letters without
// regard to case), subkey paths.
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::platform {

// Registry names compare with ASCII letters folded to upper case, as the enumeration order
// of Windows does; other characters compare as they are.
std::string fold_case(std::string_view name);
bool same_name(std::string_view a, std::string_view b);

// The parts of a backslash-separated subkey path, empty parts (doubled or outer
// backslashes) dropped.
std::vector<std::string> split_subkey(std::string_view subkey);
std::string normalise_subkey(std::string_view subkey);

}  // namespace mykestrix::platform
