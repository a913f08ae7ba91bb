#include "privileged/server/responses.h"

namespace mykestrix::privileged {

PrivilegedResponse operation_failed_response(std::string message) {
  return response::Error{std::string(PRIVILEGED_OPERATION_FAILED), std::move(message)};
}

PrivilegedResponse unsupported_response(std::string_view tag) {
  return response::Error{std::string(PRIVILEGED_OPERATION_UNSUPPORTED),
                         "unsupported privileged action: " + std::string(tag)};
}

}  // namespace mykestrix::privileged
