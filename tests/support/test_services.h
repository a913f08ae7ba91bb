#pragma once
// Service settings replaced for one test (a client's address, the CA to trust), while the
// object lives: on Linux through the services.json of a machine profile of the test's own, on
// Windows through the file that a test build of the HTTP client reads (MYKESTRIX_TEST_SERVICES).
#include <memory>

#include <nlohmann/json.hpp>

namespace mykestrix::test {

class TestServices {
 public:
  // `values`: one object of text values, e.g. {{"CA_FILE", "..."}}.
  explicit TestServices(const nlohmann::json& values);
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;
  ~TestServices();

  // Replaces every value with `values`.
  void replace(const nlohmann::json& values) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mykestrix::test
