#pragma once
// Turning a helper reply into a command result, and the error a helper request carries up
// to the command that answers it.
#include <expected>
#include <string>
#include <variant>

#include "error/app_error.h"
#include "privileged/protocol/messages.h"

namespace mykestrix::privileged {

// A reply of a kind the request does not have: "{context}: {debug form of the reply}".
struct UnexpectedReply {
  std::string context;
  PrivilegedResponse reply;
  std::string to_string() const;
  bool operator==(const UnexpectedReply&) const = default;
};

// Why a request to the helper gave the command no value: the helper's (or the link's) coded
// error, a reply of another kind, or a reply whose value could not be read. The text is made
// where the command answers.
struct HelperCallError {
  std::variant<PrivilegedError, UnexpectedReply, AppError> kind;

  // "{code}: {message}", the unexpected reply's text, or the AppError's display text.
  std::string to_string() const;
  // The coded error, when it is one.
  const PrivilegedError* coded() const { return std::get_if<PrivilegedError>(&kind); }
};

template <typename T>
using HelperResult = std::expected<T, HelperCallError>;

inline constexpr std::string_view UNEXPECTED_RESPONSE_CONTEXT = "unexpected MyKestrix service response";

// The value of a text reply; an error reply gives its code and message, any other kind an
// UnexpectedReply "unexpected MyKestrix service response: {debug form}".
HelperResult<std::string> expect_text_response(const PrivilegedResponse& response);
// True for ok, the value of a bool reply; errors as above.
HelperResult<bool> expect_bool_response(const PrivilegedResponse& response);

}  // namespace mykestrix::privileged
