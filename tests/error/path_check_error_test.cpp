// The display texts of PathCheckError, which commands answer unchanged.
#include <gtest/gtest.h>

#include "error/path_check_error.h"

namespace mykestrix {
namespace {

TEST(PathCheckError, EachVariantOwnsItsText) {
  const platform::SysError denied{5, "Access is denied."};
  const std::vector<std::pair<PathCheckError, std::string>> cases = {
      {PathCheckError::empty(), "Path cannot be empty"},
      {PathCheckError::file_missing("C:\\drivers\\x.inf"), "File not found: C:\\drivers\\x.inf"},
      {PathCheckError::io_failure("Failed to read file", ErrorSource::os(denied)),
       "Failed to read file: Access is denied. (os error 5)"},
      {PathCheckError::other("Not a folder: C:\\x"), "Not a folder: C:\\x"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
}

}  // namespace
}  // namespace mykestrix
