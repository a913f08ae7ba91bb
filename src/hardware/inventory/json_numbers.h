#pragma once
// A 32-bit reading as the pages get it: its shortest decimal (0.1f is 0.1, not
// 0.10000000149011612); a value that is not finite is null.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "json/writer.h"

namespace mykestrix::hardware {

inline nlohmann::ordered_json f32_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  std::string text;
  json::write_f32(text, value);
  return nlohmann::ordered_json::parse(text);
}

}  // namespace mykestrix::hardware
