#pragma once
// The nesting limit of JSON from outside the program: a page's call, a stored file, what the
// update server sends, a request on the helper's pipe. nlohmann's parser builds a value of any
// depth without recursion, but copying, converting and writing a value recurse once per level,
// so a value nested tens of thousands deep overflows the stack long after it was read. Such
// values are measured as they enter, without recursion, and refused past MAX_NESTING_DEPTH
// (the outermost level counted); everything behind that check may recurse safely. The strict
// reader of src/json stops at the same depth with the same text.
#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace mykestrix::json_limit {

inline constexpr std::size_t MAX_NESTING_DEPTH = 127;
// What a reader answers for a value one level deeper.
inline constexpr std::string_view RECURSION_LIMIT_TEXT = "recursion limit exceeded";

// The levels of arrays and objects in `value`, the outermost counted (0 for a scalar).
std::size_t nesting_depth(const nlohmann::json& value);
bool within_nesting_limit(const nlohmann::json& value);

}  // namespace mykestrix::json_limit
