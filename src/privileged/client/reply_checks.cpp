#include "privileged/client/reply_checks.h"

#include <fmt/format.h>

namespace mykestrix::privileged {

std::string UnexpectedReply::to_string() const { return fmt::format("{}: {}", context, debug_response(reply)); }

std::string HelperCallError::to_string() const {
  return std::visit([](const auto& e) { return e.to_string(); }, kind);
}

namespace {

HelperCallError unexpected_reply(const PrivilegedResponse& response) {
  return {UnexpectedReply{std::string(UNEXPECTED_RESPONSE_CONTEXT), response}};
}

HelperCallError coded(const response::Error& e) { return {PrivilegedError{e.code, e.message}}; }

}  // namespace

HelperResult<std::string> expect_text_response(const PrivilegedResponse& response) {
  if (const auto* t = std::get_if<response::Text>(&response)) return t->value;
  if (const auto* e = std::get_if<response::Error>(&response)) return std::unexpected(coded(*e));
  return std::unexpected(unexpected_reply(response));
}

HelperResult<bool> expect_bool_response(const PrivilegedResponse& response) {
  if (std::holds_alternative<response::Ok>(response)) return true;
  if (const auto* b = std::get_if<response::Bool>(&response)) return b->value;
  if (const auto* e = std::get_if<response::Error>(&response)) return std::unexpected(coded(*e));
  return std::unexpected(unexpected_reply(response));
}

}  // namespace mykestrix::privileged
