#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_services.h"

namespace mykestrix::test {

constexpr const wchar_t* VARIABLE = L"MYKESTRIX_TEST_SERVICES";

struct TestServices::Impl {
  TempDir dir{"mk-services"};
  std::optional<std::wstring> previous;
};

TestServices::TestServices(const nlohmann::json& values) : impl_(std::make_unique<Impl>()) {
  replace(values);
  const auto file = impl_->dir.path() / "services.json";
  if (const wchar_t* old = _wgetenv(VARIABLE)) impl_->previous = old;
  if (_wputenv_s(VARIABLE, file.wstring().c_str()) != 0) throw std::runtime_error("cannot set MYKESTRIX_TEST_SERVICES");
}

void TestServices::replace(const nlohmann::json& values) const {
  std::ofstream(impl_->dir.path() / "services.json", std::ios::binary) << values.dump();
}

TestServices::~TestServices() { _wputenv_s(VARIABLE, impl_->previous ? impl_->previous->c_str() : L""); }

}  // namespace mykestrix::test
