#pragma once
// AppError: the one error type of every command module of the desktop application and of the
// privileged helper. A failed command answers the page with the display text, so those texts are
// part of the interface the pages see; the debug form is for log lines.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "json/error.h"
#include "platform/sys_error.h"

namespace mykestrix {

// A library error held as the source of an AppError, kept as the library's own display text and
// debug form so the error stays a plain value that can be moved between threads.
struct ErrorSource {
  std::string message;
  std::string debug;

  // An operating-system I/O error: "{message} (os error {code})".
  static ErrorSource os(const platform::SysError& error);
  static ErrorSource os(const std::error_code& error);
  // An I/O failure without a system code (the debug form names its kind).
  static ErrorSource io(std::string_view kind, std::string message);
  static ErrorSource json(const json::Error& error);
  // A boxed error of any kind known only by its text (shell, task runtime, HTTP client, WMI, battery).
  static ErrorSource text(std::string message);
  bool operator==(const ErrorSource&) const = default;
};

struct AppError {
  struct Io {
    std::string context;
    ErrorSource source;
  };
  struct Http {
    std::string context;
    std::string message;
    ErrorSource source;  // not shown in the display text
  };
  struct Json {
    std::string context;
    ErrorSource source;
  };
  struct AppShell {
    std::string context;
    ErrorSource source;
  };
  struct Join {
    std::string context;
    ErrorSource source;
  };
  struct Wmi {
    std::string context;
    ErrorSource source;
  };
  struct Battery {
    std::string context;
    ErrorSource source;
  };
  struct CommandFailed {
    std::string program;
    std::string status;   // the exit status already written as text
    std::string std_err;  // captured standard error, unchanged, possibly empty
  };
  struct ResourceNotFound {
    std::string resource;
  };
  struct PathNotFound {
    std::string path;  // the path in its display form
  };
  struct InvalidInput {
    std::string field;
    std::string reason;
  };
  struct StateUnavailable {
    std::string state;
  };
  struct Message {
    std::string text;
  };
  struct OwnedMessage {
    std::string text;
  };

  using Kind = std::variant<Io, Http, Json, AppShell, Join, Wmi, Battery, CommandFailed, ResourceNotFound, PathNotFound,
                            InvalidInput, StateUnavailable, Message, OwnedMessage>;
  Kind kind;

  static AppError io(std::string context, ErrorSource source) { return {Io{std::move(context), std::move(source)}}; }
  static AppError http(std::string context, std::string message, ErrorSource source) {
    return {Http{std::move(context), std::move(message), std::move(source)}};
  }
  static AppError json(std::string context, ErrorSource source) {
    return {Json{std::move(context), std::move(source)}};
  }
  static AppError json(std::string context, const json::Error& error) {
    return json(std::move(context), ErrorSource::json(error));
  }
  static AppError app_shell(std::string context, ErrorSource source) {
    return {AppShell{std::move(context), std::move(source)}};
  }
  static AppError join(std::string context, ErrorSource source) {
    return {Join{std::move(context), std::move(source)}};
  }
  // A failed background job: the context "{name} task failed".
  static AppError task_failed(std::string_view name, ErrorSource source);
  static AppError wmi(std::string context, ErrorSource source) { return {Wmi{std::move(context), std::move(source)}}; }
  static AppError battery(std::string context, ErrorSource source) {
    return {Battery{std::move(context), std::move(source)}};
  }
  static AppError command_failed(std::string program, std::string status, std::string std_err) {
    return {CommandFailed{std::move(program), std::move(status), std::move(std_err)}};
  }
  static AppError resource_not_found(std::string resource) { return {ResourceNotFound{std::move(resource)}}; }
  static AppError path_not_found(std::string path) { return {PathNotFound{std::move(path)}}; }
  static AppError invalid_input(std::string field, std::string reason) {
    return {InvalidInput{std::move(field), std::move(reason)}};
  }
  static AppError state_unavailable(std::string state) { return {StateUnavailable{std::move(state)}}; }
  static AppError message(std::string text) { return {Message{std::move(text)}}; }
  static AppError owned_message(std::string text) { return {OwnedMessage{std::move(text)}}; }

  template <typename V>
  bool is() const {
    return std::holds_alternative<V>(kind);
  }

  // The display text, as the pages see it.
  std::string to_string() const;
  // "Variant { field: value, … }" or "Variant(value)", texts quoted with escapes.
  std::string debug() const;
};

template <typename T>
using AppResult = std::expected<T, AppError>;

// Where display text goes; write() returns false when the sink failed.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool write(std::string_view text) = 0;
};

// Writes the display text; fails only when the sink fails.
bool format_app_error(const AppError& error, TextSink& sink);

}  // namespace mykestrix

template <>
struct fmt::formatter<mykestrix::AppError> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const mykestrix::AppError& error, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(error.to_string(), ctx);
  }
};
