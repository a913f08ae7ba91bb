#pragma once
// Reading WMI rows into records by property name. A null or empty value gives an absent
// field; a text field takes only text, an integer field only a non-negative integer of any
// WMI integer type that fits its width (64-bit properties arrive as text and are read by
// their CIM type). Anything else makes the row unreadable.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wmi.h"

namespace mykestrix::wmi {

using platform::wmi::Row;
using platform::wmi::WmiError;

std::expected<std::optional<std::string>, WmiError> read_text(const Row& row, std::string_view name);
std::expected<std::optional<std::uint64_t>, WmiError> read_unsigned(const Row& row, std::string_view name,
                                                                    std::uint64_t max);
inline std::expected<std::optional<std::uint16_t>, WmiError> read_u16(const Row& row, std::string_view name) {
  auto v = read_unsigned(row, name, 0xFFFF);
  if (!v) return std::unexpected(v.error());
  return v->has_value() ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(**v)) : std::nullopt;
}
inline std::expected<std::optional<std::uint32_t>, WmiError> read_u32(const Row& row, std::string_view name) {
  auto v = read_unsigned(row, name, 0xFFFFFFFFu);
  if (!v) return std::unexpected(v.error());
  return v->has_value() ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(**v)) : std::nullopt;
}
inline std::expected<std::optional<std::uint64_t>, WmiError> read_u64(const Row& row, std::string_view name) {
  return read_unsigned(row, name, UINT64_MAX);
}
// A list of unsigned 16-bit integers (an absent value gives an absent list).
std::expected<std::optional<std::vector<std::uint16_t>>, WmiError> read_u16_list(const Row& row, std::string_view name);

// Runs the query and reads every row with `read`; the first failure (query, enumeration or
// row) is the result.
template <typename T, typename ReadFn>
std::expected<std::vector<T>, WmiError> query_rows(const platform::wmi::Connection& connection, std::string_view wql,
                                                   ReadFn&& read) {
  auto rows = connection.exec_query(wql);
  if (!rows) return std::unexpected(rows.error());
  std::vector<T> out;
  for (;;) {
    auto row = rows->next();
    if (!row) return std::unexpected(row.error());
    if (!row->has_value()) return out;
    auto record = read(**row);
    if (!record) return std::unexpected(record.error());
    out.push_back(std::move(*record));
  }
}

}  // namespace mykestrix::wmi
