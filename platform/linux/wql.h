#pragma once
// The WQL subset the machine profile's WMI answers: SELECT <properties | *> FROM <class>
// [WHERE <condition>], where a condition compares properties with literals (=, <>, !=, <, >,
// <=, >=, LIKE with % and _, IS [NOT] NULL) joined by AND, OR, NOT and parentheses.
// Keywords, property names and string comparisons ignore letter case, as WQL does.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace mykestrix::platform::wql {

struct Condition;

struct Query {
  std::vector<std::string> properties;  // empty: every property ("*")
  std::string class_name;
  std::shared_ptr<const Condition> where;  // null: every instance
};

// The query, or a text saying what is wrong with it.
std::expected<Query, std::string> parse(std::string_view text);

// Whether an instance (a JSON object of property values) satisfies the query's condition.
bool matches(const Query& query, const nlohmann::json& instance);

}  // namespace mykestrix::platform::wql
