#include "tests/support/test_machine.h"
#include "tests/support/test_services.h"

namespace mykestrix::test {

struct TestServices::Impl {
  TestMachine machine;
};

TestServices::TestServices(const nlohmann::json& values) : impl_(std::make_unique<Impl>()) {
  impl_->machine.write_file("services.json", values.dump());
}

TestServices::~TestServices() = default;

void TestServices::replace(const nlohmann::json& values) const {
  impl_->machine.write_file("services.json", values.dump());
}

}  // namespace mykestrix::test
