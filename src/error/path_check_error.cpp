#include "error/path_check_error.h"

namespace mykestrix {

namespace {

struct Display {
  std::string operator()(const PathCheckError::Empty&) const { return "Path cannot be empty"; }
  std::string operator()(const PathCheckError::FileMissing& e) const { return "File not found: " + e.path; }
  std::string operator()(const PathCheckError::IoFailure& e) const { return e.context + ": " + e.source.message; }
  std::string operator()(const PathCheckError::Other& e) const { return e.message; }
};

}  // namespace

std::string PathCheckError::to_string() const { return std::visit(Display{}, kind); }

}  // namespace mykestrix
