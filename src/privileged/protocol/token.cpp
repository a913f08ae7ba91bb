#include "privileged/protocol/token.h"

#include <cstddef>

namespace mykestrix::privileged {

bool constant_time_equals(std::string_view a, std::string_view b) {
  // Walks the longer text whole; the length difference joins the accumulated difference.
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  volatile unsigned char diff = static_cast<unsigned char>(a.size() != b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

}  // namespace mykestrix::privileged
