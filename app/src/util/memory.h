#pragma once
// Array allocation that refuses sizes whose product overflows.

#include <cstddef>

namespace kxmirror {

// malloc(nmemb * size), or nullptr with errno ENOMEM when the product overflows.
void* vl_allocarray(std::size_t nmemb, std::size_t size);
// realloc(ptr, nmemb * size), or nullptr with errno ENOMEM when the product overflows
// (ptr is then left untouched).
void* vl_reallocarray(void* ptr, std::size_t nmemb, std::size_t size);

}  // namespace kxmirror
