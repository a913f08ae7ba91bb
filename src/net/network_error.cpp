#include "net/network_error.h"

#include <fmt/format.h>

#include "net/http_status.h"
#include "platform/log/log.h"

namespace mykestrix::net {

AppError map_network_error(std::string_view context, const HttpFailure& failure) {
  std::string_view text = TEXT_UNAVAILABLE;
  switch (failure.kind) {
    case FailureKind::Timeout:
      text = TEXT_TIMED_OUT;
      break;
    case FailureKind::Connect:
      text = TEXT_UNREACHABLE;
      break;
    case FailureKind::Decode:
      text = TEXT_INVALID_RESPONSE;
      break;
    case FailureKind::Request:
      text = TEXT_NOT_SENT;
      break;
    case FailureKind::Other:
      break;
  }
  return AppError::http(std::string(context), std::string(text), ErrorSource::text(failure.detail));
}

AppError service_unavailable_error(std::string_view service, long status) {
  log::warn("mykestrix_lib::error", fmt::format("{} returned HTTP {}", service, status_text(status)));
  return AppError::owned_message(fmt::format("{} is currently unavailable. Please try again later.", service));
}

}  // namespace mykestrix::net
