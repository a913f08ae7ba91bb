#include "privileged/client/reply_checks.h"

#include <variant>

#include <fmt/format.h>

namespace mykestrix::privileged {

namespace {

std::string unexpected_text(const PrivilegedResponse& response) {
  return fmt::format("unexpected MyKestrix service response: {}", debug_response(response));
}

std::string error_text(const response::Error& e) { return fmt::format("{}: {}", e.code, e.message); }

}  // namespace

std::expected<std::string, std::string> expect_text_response(const PrivilegedResponse& response) {
  if (const auto* t = std::get_if<response::Text>(&response)) return t->value;
  if (const auto* e = std::get_if<response::Error>(&response)) return std::unexpected(error_text(*e));
  return std::unexpected(unexpected_text(response));
}

std::expected<bool, std::string> expect_bool_response(const PrivilegedResponse& response) {
  if (std::holds_alternative<response::Ok>(response)) return true;
  if (const auto* b = std::get_if<response::Bool>(&response)) return b->value;
  if (const auto* e = std::get_if<response::Error>(&response)) return std::unexpected(error_text(*e));
  return std::unexpected(unexpected_text(response));
}

}  // namespace mykestrix::privileged
