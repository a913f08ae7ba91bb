#pragma once
// DriverApiConfig: the driver catalogue's base URL and key, read fresh for every request
// from the service settings (net/service_settings.h) and never cached.
#include <string>
#include <string_view>

#include "error/app_error.h"

namespace mykestrix::driver_api {

inline constexpr std::string_view NOT_CONFIGURED_TEXT =
    "Driver API credentials are not configured. Set DRIVER_API_BASE_URL and DRIVER_API_KEY in config/services.env "
    "and build the application again.";

struct DriverApiConfig {
  std::string base_url;  // trimmed, without trailing "/"
  std::string api_key;   // trimmed; sent as "X-API-KEY", never shown to a page
};

AppResult<DriverApiConfig> load_driver_api_config();

}  // namespace mykestrix::driver_api
