#pragma once
// A small HID report-descriptor reader of the test's own, written from the HID 1.11 item
// format (short items only), so that the client's descriptors are checked by something other
// than their own bytes: the fields they declare and the report sizes those add up to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hidtest {

struct field {
  enum kind_t { input, output, feature } kind;
  std::uint32_t usage_page;
  std::vector<std::uint32_t> usages;  // explicit usages (page-qualified when 4 bytes)
  std::uint32_t usage_min, usage_max;
  std::int32_t logical_min, logical_max;
  std::uint32_t report_size, report_count;
  std::uint32_t flags;  // bit 0 constant, 1 variable, 2 relative, 6 null state
  bool constant() const { return flags & 0x01; }
  bool variable() const { return flags & 0x02; }
  bool relative() const { return flags & 0x04; }
  bool null_state() const { return flags & 0x40; }
  std::uint32_t bits() const { return report_size * report_count; }
};

struct descriptor {
  std::vector<field> fields;
  std::vector<std::uint32_t> collections;  // collection types, in the order opened
  std::uint32_t application_page = 0, application_usage = 0;
  std::uint32_t input_bits() const;
  std::uint32_t output_bits() const;
};

// The fields, or an error text (a long item, an item cut short, unbalanced collections).
std::optional<descriptor> parse(const std::uint8_t* bytes, std::size_t size, std::string* error);

}  // namespace hidtest
