#pragma once
// A real HTTPS server on 127.0.0.1 for tests of the HTTP client and its users. Its
// certificate comes from a CA made when the server starts (`ca_file()`, which tests give the
// client through the machine profile's CA_FILE); `Trust::Untrusted` serves a self-signed
// certificate instead, which no client trusts.
//
// Every request is recorded (a POST with its body). Replies are set per path (the query is not part of the path):
// a fixed status, headers and body, with the behaviours below for the download tests.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mykestrix::test {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string target;                          // path and query as sent
  std::map<std::string, std::string> params;   // the decoded query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // a POST's body as sent
  std::optional<std::string> header(const std::string& lower_name) const;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Ranges: honour "Range: bytes=N-" and "bytes=N-M" (206 with "bytes N-{last}/{size}", 416
  // past the end).
  bool ranges = true;
  bool star_total = false;  // a 206 says "bytes N-{last}/*"
  int head_status = 0;      // nonzero: HEAD is answered with this status and no body
  // Body pacing: chunks of `drip_bytes` every `drip_every` (0 bytes: all at once).
  std::size_t drip_bytes = 0;
  std::chrono::milliseconds drip_every{0};
  // After this many body bytes the server stops sending (stall) or closes (cut short).
  std::optional<std::size_t> stall_after;
  std::optional<std::size_t> cut_after;
};

class TlsServer {
 public:
  enum class Trust { Trusted, Untrusted };
  // The certificates' keys: P-256 (quick to make), or RSA for clients whose checks of ECDSA
  // signatures fail now and then (wine's).
  enum class Keys { Ec, Rsa };
  explicit TlsServer(Trust trust = Trust::Trusted, Keys keys = Keys::Ec);
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  ~TlsServer();

  // "https://127.0.0.1:{port}"
  std::string origin() const;
  std::string url(const std::string& path_and_query) const { return origin() + path_and_query; }
  int port() const;
  const std::filesystem::path& ca_file() const;

  void set(const std::string& path, Reply reply);
  // 302 to `location` (absolute or relative).
  void redirect(const std::string& path, const std::string& location, int status = 302);

  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> requests(const std::string& path) const;
  // Releases every stalled reply (the destructor does it too).
  void release_stalls();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A TCP port on 127.0.0.1 that refuses connections (bound once, then closed).
int closed_port();

// A plain TCP listener on 127.0.0.1 that reads one request and hangs up without answering.
class HangUpServer {
 public:
  HangUpServer();
  ~HangUpServer();
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::unique_ptr<struct HangUpThread> thread_;
};

}  // namespace mykestrix::test
