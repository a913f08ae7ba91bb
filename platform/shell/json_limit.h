#pragma once
// The nesting limit of JSON from outside the program: a page's call, a stored file, what the
// update server sends. nlohmann's parser builds a value of any depth without recursion, but
// copying, converting and writing a value recurse once per level, so a value nested tens of
// thousands deep overflows the stack long after it was read. Such values are measured as they
// enter, without recursion, and refused past the strict reader's limit (json::MAX_NESTING_DEPTH,
// 127 levels, the outermost counted); everything behind that check may recurse safely.
#include <cstddef>

#include <nlohmann/json.hpp>

namespace mykestrix::shell {

// The levels of arrays and objects in `value`, the outermost counted (0 for a scalar).
std::size_t nesting_depth(const nlohmann::json& value);
bool within_nesting_limit(const nlohmann::json& value);

}  // namespace mykestrix::shell
