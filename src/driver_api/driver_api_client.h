#pragma once
// The driver catalogue's request routine: one GET of the base URL followed by a path, with
// the key in "X-API-KEY", answered as the reply's JSON value (objects with their members in
// ascending key order). Log records use the target "mykestrix_lib::commands::driver_api".
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/app_error.h"
#include "net/http_client.h"

namespace mykestrix::driver_api {

inline constexpr std::string_view LOG_TARGET = "mykestrix_lib::commands::driver_api";

// 20 s per request, 10 s to connect, the connection closed afterwards.
net::ClientSettings driver_api_client_settings();

AppResult<nlohmann::json> driver_api_get(std::string_view path);

// "Invalid API key (HTTP 401 Unauthorized)", "Rate limit exceeded (HTTP 429 …)" or
// "Driver API request failed (HTTP …)"; writes a Warn record with the label and body length.
AppError driver_api_status_error(std::string_view label, long status, std::size_t body_length);

}  // namespace mykestrix::driver_api
