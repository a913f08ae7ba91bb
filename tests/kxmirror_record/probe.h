#pragma once
// Reads a recording back with ffprobe (-show_format -show_streams -show_packets) as JSON.

#include <string>

#include <nlohmann/json.hpp>

namespace kxtest_record {

struct probe_result {
  bool ok = false;     // ffprobe exited 0 with valid JSON
  std::string errors;  // what ffprobe reported at error level
  nlohmann::json json;
};

probe_result probe(const std::string& file);

// The packets of the stream of that codec type ("video", "audio"), in file order.
std::vector<nlohmann::json> packets_of(const probe_result& r, const std::string& codec_type);

}  // namespace kxtest_record
