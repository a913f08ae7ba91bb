#pragma once
// The HTTP(S) client of every outbound request: one client per request, built with that
// request's limits (libcurl with OpenSSL underneath). TLS peers are always verified; the
// trusted authorities are the system's unless the service settings name a CA file.
//
// Redirects (301, 302, 303, 307, 308 with a Location) are followed here rather than by
// libcurl, so each hop's URL passes through the caller (`HopUrl`), which is how a credential
// is given to one origin only; a redirect never leaves https for another scheme.
//
// The body is handed over chunk by chunk as it arrives. A handler that answers Stop ends the
// exchange without an error (a pause), answered as Outcome::Stopped. A small reply read whole
// goes through `fetch`; only transfers that write the body away as it comes use `send`.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mykestrix::net {

// How a failure is classed for the user texts of map_network_error.
enum class FailureKind {
  Timeout,  // the connect or the total time limit passed
  Connect,  // name resolution, TCP or TLS connect (an untrusted certificate too)
  Decode,   // the reply body could not be read to its end
  Request,  // sending failed otherwise, or no reply came
  Other,    // building, an unusable URL or header value, redirects
};

struct HttpFailure {
  FailureKind kind = FailureKind::Other;
  std::string detail;  // libcurl's own text, for logs; never shown to the user
};

struct ClientSettings {
  std::string user_agent;                        // empty: no User-Agent header
  std::chrono::milliseconds connect_timeout{0};  // 0: libcurl's default
  std::chrono::milliseconds total_timeout{0};    // per hop, connect to last body byte; 0: none
  bool https_only = false;                       // the first URL and every hop must be https
  int max_redirects = 10;
  // Polled at least once a second during an exchange; true ends it as a failure (Other).
  std::function<bool()> abort;
};

struct Header {
  std::string name;
  std::string value;  // as received, without the line end; leading blanks dropped
};

struct Request {
  std::string method = "GET";  // "GET", "HEAD" or "POST"
  std::string url;
  std::vector<Header> headers;
  std::string body;  // POST only: sent as it stands (the caller names its Content-Type)
};

struct ResponseHead {
  long status = 0;
  std::string url;  // the URL that answered (the last hop)
  std::vector<Header> headers;
  std::optional<std::uint64_t> content_length;  // the declared body length, when exact
  // The first header of that name (ASCII case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

enum class BodyAction { Continue, Stop };
enum class Outcome { Complete, Stopped };

using HeadHandler = std::function<BodyAction(const ResponseHead&)>;
using ChunkHandler = std::function<BodyAction(std::span<const char>)>;
// The URL actually requested for one hop, given the hop's URL.
using HopUrl = std::function<std::string(const std::string& url)>;

// What one exchange gathered in memory, and why it ended early if it did. A failure after
// the head keeps the head, so a caller can tell "no answer" from "an answer that could not be
// read".
struct FetchReply {
  std::optional<ResponseHead> head;  // the final answer's head: always there when `error` is not
  std::string body;                  // the body as far as it was gathered
  bool over_limit = false;           // the body passed the limit; gathering stopped there
  std::optional<HttpFailure> error;  // set when the exchange failed
  long status() const { return head ? head->status : 0; }
};

enum class BodyWanted {
  Always,
  OnSuccess,  // a body only for a 2xx answer; other answers end at their head
  Never,      // the head is all that is read
};

struct FetchOptions {
  BodyWanted body = BodyWanted::Always;
  std::size_t body_limit = std::numeric_limits<std::size_t>::max();
  HopUrl hop_url;
};

class HttpClient {
 public:
  static std::expected<HttpClient, HttpFailure> build(ClientSettings settings);

  // Sends the request, following redirects; `on_head` sees the final answer's head, then
  // `on_chunk` each body chunk (never for HEAD).
  std::expected<Outcome, HttpFailure> send(const Request& request, const HeadHandler& on_head,
                                           const ChunkHandler& on_chunk, const HopUrl& hop_url = {}) const;

  // One exchange whose body is gathered in memory (for small replies).
  FetchReply fetch(const Request& request, const FetchOptions& options = {}) const;

 private:
  explicit HttpClient(ClientSettings settings) : settings_(std::move(settings)) {}
  ClientSettings settings_;
};

}  // namespace mykestrix::net
