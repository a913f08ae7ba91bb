#pragma once
// PathCheckError: the small error of the path checks (path_exists, the file hash, driver
// listing and backup). A command that fails with it answers exactly its display text.
#include <string>
#include <variant>

#include "error/app_error.h"

namespace mykestrix {

struct PathCheckError {
  struct Empty {};
  struct FileMissing {
    std::string path;
  };
  struct IoFailure {
    std::string context;
    ErrorSource source;
  };
  struct Other {
    std::string message;
  };
  using Kind = std::variant<Empty, FileMissing, IoFailure, Other>;
  Kind kind;

  static PathCheckError empty() { return {Empty{}}; }
  static PathCheckError file_missing(std::string path) { return {FileMissing{std::move(path)}}; }
  static PathCheckError io_failure(std::string context, ErrorSource source) {
    return {IoFailure{std::move(context), std::move(source)}};
  }
  static PathCheckError other(std::string message) { return {Other{std::move(message)}}; }

  // "Path cannot be empty", "File not found: {path}", "{context}: {error}", or the message.
  std::string to_string() const;
};

}  // namespace mykestrix
