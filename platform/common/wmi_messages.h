#pragma once
// The short texts WMI's own failure codes carry, the same on every system.
#include <cstdint>
#include <optional>
#include <string_view>

namespace mykestrix::platform::wmi {

// "Invalid class" for WBEM_E_INVALID_CLASS and so on; nothing for a code outside WMI's table.
std::optional<std::string_view> standard_message(std::uint32_t hresult);

}  // namespace mykestrix::platform::wmi
