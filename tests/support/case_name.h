#pragma once
// Names for the cases of a parameterised test, so that a failure says which case failed:
// the case's number, then the words of a text that tells it apart (its expected message,
// its input), e.g. "07_trailing_characters_at_line_2_column_1".
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace mykestrix::test {

inline std::string case_name(std::size_t index, std::string_view text) {
  std::string name = (index < 10 ? "0" : "") + std::to_string(index);
  bool gap = true;  // a run of other characters becomes one '_'
  std::size_t words = 0;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      if (gap) {
        if (name.size() > 60) break;
        name += '_';
        ++words;
      }
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  if (words == 0) name += "_empty";
  return name;
}

}  // namespace mykestrix::test
