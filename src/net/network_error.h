#pragma once
// The two error rules every outbound request shares: a client failure becomes an AppError
// Http with one of five user texts, and an answer outside 2xx becomes "{service} is currently
// unavailable. Please try again later."
#include <string>
#include <string_view>

#include "error/app_error.h"
#include "net/http_client.h"

namespace mykestrix::net {

inline constexpr std::string_view TEXT_TIMED_OUT =
    "The request timed out. Check your internet connection and try again.";
inline constexpr std::string_view TEXT_UNREACHABLE =
    "Unable to reach the service. Check your internet connection and try again.";
inline constexpr std::string_view TEXT_INVALID_RESPONSE =
    "The service returned an invalid response. Please try again later.";
inline constexpr std::string_view TEXT_NOT_SENT = "The request could not be sent. Please try again later.";
inline constexpr std::string_view TEXT_UNAVAILABLE = "Network service is unavailable. Please try again later.";

// Writes no log record; the failure's own text is kept as the source (debug form only).
AppError map_network_error(std::string_view context, const HttpFailure& failure);

// Writes the Warn record "{service} returned HTTP {status}" (target "mykestrix_lib::error").
AppError service_unavailable_error(std::string_view service, long status);

}  // namespace mykestrix::net
