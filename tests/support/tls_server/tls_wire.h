#pragma once
// The replies and recorded requests of the HTTPS test server as JSON, for the Windows tests'
// copy of it: those run under wine and reach the Linux server program (serve_main.cpp) over
// loopback. Bodies travel as hex, since they are bytes and JSON text is UTF-8.
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/tls_server/tls_server.h"

namespace mykestrix::test::wire {

inline std::string to_hex(const std::string& bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    out.push_back(DIGITS[c >> 4]);
    out.push_back(DIGITS[c & 0xf]);
  }
  return out;
}

inline std::string from_hex(const std::string& hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
  return out;
}

inline nlohmann::json reply_json(const Reply& reply) {
  nlohmann::json j{{"status", reply.status},
                   {"headers", reply.headers},
                   {"body", to_hex(reply.body)},
                   {"ranges", reply.ranges},
                   {"star_total", reply.star_total},
                   {"head_status", reply.head_status},
                   {"drip_bytes", reply.drip_bytes},
                   {"drip_every_ms", reply.drip_every.count()}};
  if (reply.stall_after) j["stall_after"] = *reply.stall_after;
  if (reply.cut_after) j["cut_after"] = *reply.cut_after;
  return j;
}

inline Reply reply_of(const nlohmann::json& j) {
  Reply reply;
  reply.status = j.at("status").get<int>();
  reply.headers = j.at("headers").get<std::vector<std::pair<std::string, std::string>>>();
  reply.body = from_hex(j.at("body").get<std::string>());
  reply.ranges = j.at("ranges").get<bool>();
  reply.star_total = j.at("star_total").get<bool>();
  reply.head_status = j.at("head_status").get<int>();
  reply.drip_bytes = j.at("drip_bytes").get<std::size_t>();
  reply.drip_every = std::chrono::milliseconds(j.at("drip_every_ms").get<long long>());
  if (j.contains("stall_after")) reply.stall_after = j["stall_after"].get<std::size_t>();
  if (j.contains("cut_after")) reply.cut_after = j["cut_after"].get<std::size_t>();
  return reply;
}

inline nlohmann::json request_json(const SeenRequest& r) {
  return {{"method", r.method}, {"path", r.path},       {"target", r.target},
          {"params", r.params}, {"headers", r.headers}, {"body", to_hex(r.body)}};
}

inline SeenRequest request_of(const nlohmann::json& j) {
  return {j.at("method").get<std::string>(),
          j.at("path").get<std::string>(),
          j.at("target").get<std::string>(),
          j.at("params").get<std::map<std::string, std::string>>(),
          j.at("headers").get<std::map<std::string, std::string>>(),
          from_hex(j.at("body").get<std::string>())};
}

// JSON text that survives bytes outside UTF-8 in a recorded path or header.
inline std::string text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace mykestrix::test::wire
