#pragma once
// The web-request plugin ("http"): the pages' fetch, carried out by the program's own HTTP(S)
// client. The grants decide first, on the URL of `fetch`: a refused request is never built,
// let alone sent.
//   fetch {clientConfig: {method?, url, headers?: [[name, value]], data?: [bytes] | null,
//          connectTimeout?: ms, maxRedirections?: n}} -> rid (the request, not sent yet)
//   fetch_send {rid} -> {status, statusText, headers: [[name, value]], url, rid} (the body's rid)
//   fetch_read_body {rid} -> [bytes] (once; the body is then forgotten)
//   fetch_cancel {rid} -> null (a request not sent yet, or one in flight, ends as cancelled)
//   fetch_cancel_body {rid} -> null (a body not read yet is dropped)
// Methods: GET, HEAD and POST (with the data as its body). Requests run on the blocking pool.
// Redirects are followed only within the calling window's scope: a hop outside it is never
// sent and fails the request.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/plugin.h"

namespace mykestrix::shell::http_plugin {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::string body;
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<int> max_redirections;
  std::string user_agent;
  // Whether a redirect may go to this URL: the grants are asked again for every hop, so an
  // allowed address cannot lead the request to a refused one. None: every hop may go.
  std::function<bool(const std::string&)> hop_allowed;
};

struct FetchResponse {
  long status = 0;
  std::string url;  // the URL that answered, after redirects
  HeaderList headers;
  std::string body;
};

// Sends one request; `cancelled` answers true once the page gave up on it. Failures are the
// texts the page gets.
using Transport =
    std::function<std::expected<FetchResponse, std::string>(const FetchRequest&, const std::function<bool()>&)>;

// The program's HTTP(S) client (src/net): peers verified, the service settings' CA file.
Transport default_transport();

std::expected<FetchRequest, std::string> fetch_request_from_args(const nlohmann::json& args, std::string_view command);

class HttpPlugin final : public Plugin {
 public:
  explicit HttpPlugin(Transport transport = default_transport());
  std::string_view name() const override { return "http"; }
  bool invoke(std::string_view command, Invoke& call) override;

 private:
  struct Pending {
    FetchRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    bool sent = false;
  };
  std::uint32_t next_rid();

  Transport transport_;
  std::mutex mutex_;
  std::uint32_t last_rid_ = 0;
  std::map<std::uint32_t, Pending> requests_;
  std::map<std::uint32_t, std::string> bodies_;
};

}  // namespace mykestrix::shell::http_plugin
