// The parts of WMI's records that need no system call: the error text and a row's lookup.
#include <cctype>
#include <fmt/format.h>

#include "platform/common/wmi_messages.h"
#include "platform/wmi.h"

namespace mykestrix::platform::wmi {
namespace {

// Further codes of WMI's own that a query can meet.
constexpr std::uint32_t WBEM_E_INVALID_PARAMETER = 0x80041008;
constexpr std::uint32_t WBEM_E_NOT_SUPPORTED = 0x8004100C;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> standard_message(std::uint32_t hresult) {
  switch (hresult) {
    case WBEM_E_FAILED:
      return "Generic failure";
    case WBEM_E_NOT_FOUND:
      return "Not found";
    case WBEM_E_ACCESS_DENIED:
      return "Access denied";
    case WBEM_E_INVALID_NAMESPACE:
      return "Invalid namespace";
    case WBEM_E_INVALID_CLASS:
      return "Invalid class";
    case WBEM_E_INVALID_QUERY:
      return "Invalid query";
    case WBEM_E_INVALID_PARAMETER:
      return "Invalid parameter";
    case WBEM_E_NOT_SUPPORTED:
      return "Not supported";
    case E_FAIL:
      return "Unspecified error";
    default:
      return std::nullopt;
  }
}

std::string WmiError::to_string() const {
  if (hresult == 0) return message;
  return fmt::format("{} (HRESULT 0x{:08X})", message, hresult);
}

std::expected<Property, WmiError> Row::get(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (same_name(e.name, name)) return e.property;
  }
  return std::unexpected(WmiError{WBEM_E_NOT_FOUND, std::string(*standard_message(WBEM_E_NOT_FOUND))});
}

}  // namespace mykestrix::platform::wmi
