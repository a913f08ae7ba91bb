#include "tests/support/temp_dir.h"

#include "tests/support/temp_base.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mykestrix::test {

// A new folder under temp_base() with a random suffix; create_directory answers false when the
// name is taken, so the next name is tried.
TempDir::TempDir(std::string_view prefix) {
  std::error_code ec;
  const auto base = temp_base();
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(letters)) - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + "-";
    for (int i = 0; i < 8; ++i) name += letters[pick(random)];
    const auto candidate = base / name;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
    if (ec) throw std::runtime_error("cannot make a temp folder in " + base.string() + ": " + ec.message());
  }
  throw std::runtime_error("cannot make a temp folder in " + base.string() + ": every name tried is taken");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace mykestrix::test
