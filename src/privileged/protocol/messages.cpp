#include "privileged/protocol/messages.h"

#include "json/debug.h"
#include "privileged/protocol/kinds.h"

namespace mykestrix::privileged {

namespace {

void append_field_debug(std::string& out, const std::string& v) { json::append_debug_string(out, v); }
void append_field_debug(std::string& out, bool v) { out += v ? "true" : "false"; }
void append_field_debug(std::string& out, const json::Value& v) { out += json::debug_value(v); }

// "Name" alone for a kind without fields, else "Name { field: value, … }".
template <typename Kind>
std::string debug_kind(const Kind& kind) {
  using D = detail::Describe<Kind>;
  std::string out(D::name);
  if constexpr (std::tuple_size_v < decltype(D::fields) >> 0) {
    out += " { ";
    bool first = true;
    std::apply(
        [&](const auto&... field) {
          ((out += first ? "" : ", ", first = false, out += field.name, out += ": ",
            append_field_debug(out, kind.*(field.member))),
           ...);
        },
        D::fields);
    out += " }";
  }
  return out;
}

}  // namespace

std::string_view request_tag(const PrivilegedRequest& request) {
  return std::visit([](const auto& kind) { return detail::Describe<std::decay_t<decltype(kind)>>::tag; }, request);
}

std::string_view request_kind_name(const PrivilegedRequest& request) {
  return std::visit([](const auto& kind) { return detail::Describe<std::decay_t<decltype(kind)>>::name; }, request);
}

std::string debug_response(const PrivilegedResponse& response) {
  return std::visit([](const auto& kind) { return debug_kind(kind); }, response);
}

std::string debug_error(const PrivilegedError& error) {
  std::string out = "PrivilegedError { code: ";
  json::append_debug_string(out, error.code);
  out += ", message: ";
  json::append_debug_string(out, error.message);
  out += " }";
  return out;
}

}  // namespace mykestrix::privileged
