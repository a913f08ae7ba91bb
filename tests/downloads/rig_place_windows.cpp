#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "tests/downloads/rig_place.h"
#include "tests/support/test_services.h"

namespace mykestrix::downloads::test {

namespace {

// The profile folder from the environment, not from the known-folder call the product makes.
std::filesystem::path profile_dir() {
  const wchar_t* profile = _wgetenv(L"USERPROFILE");
  if (profile == nullptr || *profile == L'\0') throw std::runtime_error("USERPROFILE is not set");
  return std::filesystem::path(profile);
}

void remove_tree(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace

struct RigPlace::Impl {
  explicit Impl(const nlohmann::json& services) : services(services) {}
  mykestrix::test::TestServices services;
};

RigPlace::RigPlace(const nlohmann::json& services) : impl_(std::make_unique<Impl>(services)) {
  remove_tree(drivers_dir());
}

RigPlace::~RigPlace() { remove_tree(drivers_dir()); }

void RigPlace::replace_services(const nlohmann::json& services) const { impl_->services.replace(services); }

std::filesystem::path RigPlace::drivers_dir() const { return profile_dir() / "Documents" / "MyKestrix" / "Drivers"; }

std::string RigPlace::drivers_dir_text() const {
  const auto text = drivers_dir().u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace mykestrix::downloads::test
