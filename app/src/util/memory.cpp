#include "util/memory.h"

#include <cerrno>
#include <cstdlib>

namespace kxmirror {

void* vl_allocarray(std::size_t nmemb, std::size_t size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(nmemb, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::malloc(bytes);
}

void* vl_reallocarray(void* ptr, std::size_t nmemb, std::size_t size) {
  std::size_t bytes;
  if (__builtin_mul_overflow(nmemb, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return std::realloc(ptr, bytes);
}

}  // namespace kxmirror
