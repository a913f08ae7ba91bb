// A small program that reports, as one JSON line, which machine profile it uses: run by the
// tests as a real installed program would be.
#include <iostream>
#include <nlohmann/json.hpp>

#include "platform/machine.h"

int main() {
  using namespace mykestrix::platform;
  auto prepared = prepare_machine();
  nlohmann::json out = {{"shipped", shipped_machine_dir().string()},
                        {"root", prepared ? nlohmann::json(prepared->string()) : nlohmann::json(nullptr)},
                        {"error", prepared ? nlohmann::json(nullptr) : nlohmann::json(prepared.error().display())},
                        {"user", machine_user()}};
  std::cout << out.dump() << '\n';
  return prepared ? 0 : 1;
}
