#include "driver_api/driver_api_config.h"

#include "net/service_settings.h"
#include "text/unicode.h"

namespace mykestrix::driver_api {

AppResult<DriverApiConfig> load_driver_api_config() {
  const std::string base_setting = net::service_setting("DRIVER_API_BASE_URL");
  std::string_view base = text::trim(base_setting);
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return std::unexpected(AppError::message(std::string(NOT_CONFIGURED_TEXT)));
  const std::string key_setting = net::service_setting("DRIVER_API_KEY");
  const std::string_view key = text::trim(key_setting);
  if (key.empty()) return std::unexpected(AppError::message(std::string(NOT_CONFIGURED_TEXT)));
  return DriverApiConfig{std::string(base), std::string(key)};
}

}  // namespace mykestrix::driver_api
