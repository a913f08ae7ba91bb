// Windows.Devices.Geolocation is a Windows Runtime class this build cannot reach (its
// compiler ships no headers for it): every step answers E_NOTIMPL with the system's text.
#include "platform/geolocation.h"

#include <fmt/format.h>

#include "platform/sys_error.h"

namespace mykestrix::platform::geolocation {
namespace {

constexpr std::uint32_t E_NOTIMPL_CODE = 0x80004001u;

WinRtError not_available() {
  return WinRtError{static_cast<std::int32_t>(E_NOTIMPL_CODE), system_message(E_NOTIMPL_CODE)};
}

}  // namespace

std::string WinRtError::display() const {
  const auto code = fmt::format("0x{:08X}", static_cast<std::uint32_t>(hresult));
  return message.empty() ? code : fmt::format("{} ({})", message, code);
}

WinRtResult<std::shared_ptr<AsyncOperation<AccessStatus>>> request_access_async() {
  return std::unexpected(not_available());
}

WinRtResult<std::shared_ptr<Geolocator>> activate_geolocator() { return std::unexpected(not_available()); }

}  // namespace mykestrix::platform::geolocation
