#pragma once
// How many threads this process has now, as the system lists them; nullopt where it does not.
#include <cstddef>
#include <optional>

namespace mykestrix::test {

std::optional<std::size_t> thread_count();

}  // namespace mykestrix::test
