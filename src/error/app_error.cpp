#include "error/app_error.h"

#include "json/debug.h"

namespace mykestrix {

ErrorSource ErrorSource::os(const platform::SysError& error) {
  return {error.display(),
          fmt::format("Os {{ code: {}, message: {} }}", error.code, json::debug_string(error.message))};
}

ErrorSource ErrorSource::os(const std::error_code& error) {
  return {fmt::format("{} (os error {})", error.message(), error.value()),
          fmt::format("Os {{ code: {}, message: {} }}", error.value(), json::debug_string(error.message()))};
}

ErrorSource ErrorSource::io(std::string_view kind, std::string message) {
  std::string debug = fmt::format("Custom {{ kind: {}, error: {} }}", kind, json::debug_string(message));
  return {std::move(message), std::move(debug)};
}

ErrorSource ErrorSource::json(const json::Error& error) { return {error.to_string(), error.debug()}; }

ErrorSource ErrorSource::text(std::string message) {
  std::string debug = json::debug_string(message);
  return {std::move(message), std::move(debug)};
}

AppError AppError::task_failed(std::string_view name, ErrorSource source) {
  return join(fmt::format("{} task failed", name), std::move(source));
}

namespace {

struct Display {
  TextSink& sink;
  bool parts(std::string_view a, std::string_view b) { return sink.write(a) && sink.write(": ") && sink.write(b); }

  bool operator()(const AppError::Io& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::Http& e) { return parts(e.context, e.message); }
  bool operator()(const AppError::Json& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::AppShell& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::Join& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::Wmi& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::Battery& e) { return parts(e.context, e.source.message); }
  bool operator()(const AppError::CommandFailed& e) {
    return sink.write(fmt::format("Command `{}` failed with status {}: {}", e.program, e.status, e.std_err));
  }
  bool operator()(const AppError::ResourceNotFound& e) {
    return sink.write("Resource not found: ") && sink.write(e.resource);
  }
  bool operator()(const AppError::PathNotFound& e) { return sink.write("Path not found: ") && sink.write(e.path); }
  bool operator()(const AppError::InvalidInput& e) {
    return sink.write(fmt::format("Invalid input for {}: {}", e.field, e.reason));
  }
  bool operator()(const AppError::StateUnavailable& e) {
    return sink.write("Required state unavailable: ") && sink.write(e.state);
  }
  bool operator()(const AppError::Message& e) { return sink.write(e.text); }
  bool operator()(const AppError::OwnedMessage& e) { return sink.write(e.text); }
};

std::string q(std::string_view text) { return json::debug_string(text); }

std::string with_source(std::string_view name, const std::string& context, const ErrorSource& source) {
  return fmt::format("{} {{ context: {}, source: {} }}", name, q(context), source.debug);
}

struct Debug {
  std::string operator()(const AppError::Io& e) { return with_source("Io", e.context, e.source); }
  std::string operator()(const AppError::Http& e) {
    return fmt::format("Http {{ context: {}, message: {}, source: {} }}", q(e.context), q(e.message), e.source.debug);
  }
  std::string operator()(const AppError::Json& e) { return with_source("Json", e.context, e.source); }
  std::string operator()(const AppError::AppShell& e) { return with_source("AppShell", e.context, e.source); }
  std::string operator()(const AppError::Join& e) { return with_source("Join", e.context, e.source); }
  std::string operator()(const AppError::Wmi& e) { return with_source("Wmi", e.context, e.source); }
  std::string operator()(const AppError::Battery& e) { return with_source("Battery", e.context, e.source); }
  std::string operator()(const AppError::CommandFailed& e) {
    return fmt::format("CommandFailed {{ program: {}, status: {}, stderr: {} }}", q(e.program), q(e.status),
                       q(e.std_err));
  }
  std::string operator()(const AppError::ResourceNotFound& e) {
    return fmt::format("ResourceNotFound({})", q(e.resource));
  }
  std::string operator()(const AppError::PathNotFound& e) { return fmt::format("PathNotFound({})", q(e.path)); }
  std::string operator()(const AppError::InvalidInput& e) {
    return fmt::format("InvalidInput {{ field: {}, reason: {} }}", q(e.field), q(e.reason));
  }
  std::string operator()(const AppError::StateUnavailable& e) {
    return fmt::format("StateUnavailable({})", q(e.state));
  }
  std::string operator()(const AppError::Message& e) { return fmt::format("Message({})", q(e.text)); }
  std::string operator()(const AppError::OwnedMessage& e) { return fmt::format("OwnedMessage({})", q(e.text)); }
};

class StringSink final : public TextSink {
 public:
  bool write(std::string_view text) override {
    out.append(text);
    return true;
  }
  std::string out;
};

}  // namespace

bool format_app_error(const AppError& error, TextSink& sink) { return std::visit(Display{sink}, error.kind); }

std::string AppError::to_string() const {
  StringSink sink;
  format_app_error(*this, sink);
  return std::move(sink.out);
}

std::string AppError::debug() const { return std::visit(Debug{}, kind); }

}  // namespace mykestrix
