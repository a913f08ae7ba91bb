#include "wmi/wmi_rows.h"

#include <charconv>

namespace mykestrix::wmi {
namespace {

using platform::wmi::CimType;
using platform::wmi::Variant;
using K = Variant::Kind;

WmiError unusable(std::string_view name, std::string_view what) {
  return WmiError{0, "property " + std::string(name) + " holds " + std::string(what)};
}

const char* kind_text(K kind) {
  switch (kind) {
    case K::Bool:
      return "a boolean";
    case K::R4:
    case K::R8:
      return "a real number";
    case K::String:
      return "a text";
    case K::Array:
      return "an array";
    case K::Object:
      return "an object";
    default:
      return "an integer";
  }
}

bool is_integer_cim(CimType t) {
  switch (t) {
    case CimType::SInt8:
    case CimType::UInt8:
    case CimType::SInt16:
    case CimType::UInt16:
    case CimType::SInt32:
    case CimType::UInt32:
    case CimType::SInt64:
    case CimType::UInt64:
      return true;
    default:
      return false;
  }
}

std::expected<std::uint64_t, WmiError> unsigned_of(const Variant& v, CimType cim, std::string_view name,
                                                   std::uint64_t max) {
  std::uint64_t value = 0;
  switch (v.kind) {
    case K::I1:
    case K::I2:
    case K::I4:
    case K::I8:
      if (v.integer < 0) return std::unexpected(unusable(name, "a negative integer"));
      value = static_cast<std::uint64_t>(v.integer);
      break;
    case K::UI1:
    case K::UI2:
    case K::UI4:
    case K::UI8:
      value = v.unsigned_;
      break;
    case K::String: {
      // 64-bit integers travel as text; only their CIM type says that the text is a number.
      if (cim != CimType::UInt64 && cim != CimType::SInt64) return std::unexpected(unusable(name, "a text"));
      const std::string& t = v.text;
      const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        return std::unexpected(unusable(name, "a text that is not an unsigned integer"));
      }
      break;
    }
    default:
      return std::unexpected(unusable(name, kind_text(v.kind)));
  }
  if (value > max) return std::unexpected(unusable(name, "an integer too large for its field"));
  return value;
}

}  // namespace

std::expected<std::optional<std::string>, WmiError> read_text(const Row& row, std::string_view name) {
  auto p = row.get(name);
  if (!p) return std::unexpected(p.error());
  if (p->value.is_empty_or_null()) return std::optional<std::string>();
  if (p->value.kind != K::String || is_integer_cim(p->cim_type)) {
    return std::unexpected(unusable(name, p->value.kind == K::String ? "a number" : kind_text(p->value.kind)));
  }
  return std::optional<std::string>(p->value.text);
}

std::expected<std::optional<std::uint64_t>, WmiError> read_unsigned(const Row& row, std::string_view name,
                                                                    std::uint64_t max) {
  auto p = row.get(name);
  if (!p) return std::unexpected(p.error());
  if (p->value.is_empty_or_null()) return std::optional<std::uint64_t>();
  auto v = unsigned_of(p->value, p->cim_type, name, max);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::uint64_t>(*v);
}

std::expected<std::optional<std::vector<std::uint16_t>>, WmiError> read_u16_list(const Row& row,
                                                                                 std::string_view name) {
  auto p = row.get(name);
  if (!p) return std::unexpected(p.error());
  if (p->value.is_empty_or_null()) return std::optional<std::vector<std::uint16_t>>();
  if (p->value.kind != K::Array) return std::unexpected(unusable(name, kind_text(p->value.kind)));
  std::vector<std::uint16_t> out;
  for (const Variant& element : p->value.array) {
    auto v = unsigned_of(element, p->cim_type, name, 0xFFFF);
    if (!v) return std::unexpected(v.error());
    out.push_back(static_cast<std::uint16_t>(*v));
  }
  return std::optional<std::vector<std::uint16_t>>(std::move(out));
}

}  // namespace mykestrix::wmi
