#pragma once
// The folder test folders are made in.
#include <filesystem>

namespace mykestrix::test {

std::filesystem::path temp_base();

}  // namespace mykestrix::test
