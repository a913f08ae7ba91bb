#include "tests/downloads/rig_place.h"

#include "tests/support/test_machine.h"

namespace mykestrix::downloads::test {

struct RigPlace::Impl {
  mykestrix::test::TestMachine machine;
};

RigPlace::RigPlace(const nlohmann::json& services) : impl_(std::make_unique<Impl>()) {
  impl_->machine.write_file("services.json", services.dump());
}

RigPlace::~RigPlace() = default;

void RigPlace::replace_services(const nlohmann::json& services) const {
  impl_->machine.write_file("services.json", services.dump());
}

std::filesystem::path RigPlace::drivers_dir() const {
  return impl_->machine.drive_c() / "Users" / impl_->machine.user() / "Documents" / "MyKestrix" / "Drivers";
}

std::string RigPlace::drivers_dir_text() const {
  return "C:\\Users\\" + impl_->machine.user() + "\\Documents\\MyKestrix\\Drivers";
}

}  // namespace mykestrix::downloads::test
