#include "net/http_client.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "net/service_settings.h"
#include "net/url.h"

namespace mykestrix::net {
namespace {

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header value that cannot go on the wire as one line.
bool unusable_header_text(std::string_view text) {
  for (unsigned char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

// One hop: its state is reached from libcurl's callbacks.
struct Exchange {
  const HeadHandler* on_head = nullptr;
  const ChunkHandler* on_chunk = nullptr;
  const std::function<bool()>* abort = nullptr;
  CURL* easy = nullptr;
  ResponseHead head;
  bool head_done = false;
  std::optional<std::string> location;  // set when this hop answered a redirect
  bool stopped = false;                 // a handler answered Stop
  bool aborted = false;
  std::string handler_error;
};

// Called with each header line; the blank line ends one header block.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    ex.head.headers.clear();
    return length;
  }
  if (!line.empty()) {
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      ex.head.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    return length;
  }
  long status = 0;
  curl_easy_getinfo(ex.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
  ex.head.status = status;
  curl_off_t declared = -1;
  if (curl_easy_getinfo(ex.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0)
    ex.head.content_length = static_cast<std::uint64_t>(declared);
  ex.head_done = true;
  if (is_redirect(status)) {  // ends the hop without reaching on_head
    if (const std::string* location = ex.head.header("Location")) {
      ex.location = *location;
      return 0;  // the redirect's body is of no interest
    }
  }
  try {
    if ((*ex.on_head)(ex.head) == BodyAction::Stop) {
      ex.stopped = true;
      return 0;
    }
  } catch (const std::exception& e) {
    ex.handler_error = e.what();
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (!ex.head_done) return length;
  try {
    if ((*ex.on_chunk)(std::span<const char>(data, length)) == BodyAction::Stop) {
      ex.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (const std::exception& e) {
    ex.handler_error = e.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& ex = *static_cast<Exchange*>(user);
  if (ex.abort && *ex.abort && (*ex.abort)()) {
    ex.aborted = true;
    return 1;
  }
  return 0;
}

// libcurl's codes in the five classes of the user texts. Failures in the body phase (after
// the head was seen) that are not time limits are unreadable bodies.
FailureKind classify(CURLcode code, bool head_done) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FailureKind::Connect;
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
      return head_done ? FailureKind::Decode : FailureKind::Request;
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP3:
      return FailureKind::Request;
    default:
      return FailureKind::Other;
  }
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

const std::string* ResponseHead::header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_iequal(h.name, name)) return &h.value;
  return nullptr;
}

std::expected<HttpClient, HttpFailure> HttpClient::build(ClientSettings settings) {
  init_curl_once();
  if (settings.max_redirects < 0) return std::unexpected(HttpFailure{FailureKind::Other, "negative redirect limit"});
  if (unusable_header_text(settings.user_agent))
    return std::unexpected(HttpFailure{FailureKind::Other, "the user agent is not a valid header value"});
  return HttpClient(std::move(settings));
}

std::expected<Outcome, HttpFailure> HttpClient::send(const Request& request, const HeadHandler& on_head,
                                                     const ChunkHandler& on_chunk, const HopUrl& hop_url) const {
  for (const auto& h : request.headers)
    if (h.name.empty() || unusable_header_text(h.name) || h.name.find(':') != std::string::npos ||
        unusable_header_text(h.value))
      return std::unexpected(HttpFailure{FailureKind::Other, fmt::format("header {} is not valid", h.name)});
  if (request.method != "GET" && request.method != "HEAD" && request.method != "POST")
    return std::unexpected(HttpFailure{FailureKind::Other, "unsupported method " + request.method});
  std::string method = request.method;

  const auto ca_file = trusted_ca_file();
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto scheme = url_scheme(url);
    if (!scheme || (*scheme != "https" && *scheme != "http"))
      return std::unexpected(HttpFailure{FailureKind::Other, "URL is not a valid http(s) URL"});
    if (settings_.https_only && *scheme != "https")
      return std::unexpected(HttpFailure{FailureKind::Other, "only https URLs are allowed"});

    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return std::unexpected(HttpFailure{FailureKind::Other, "cannot create a libcurl handle"});
    std::unique_ptr<curl_slist, ListFree> list;
    for (const auto& h : request.headers) {
      const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      curl_slist* grown = curl_slist_append(list.get(), line.c_str());
      if (!grown) return std::unexpected(HttpFailure{FailureKind::Other, "out of memory"});
      (void)list.release();
      list.reset(grown);
    }

    Exchange ex;
    ex.on_head = &on_head;
    ex.on_chunk = &on_chunk;
    ex.abort = &settings_.abort;
    ex.easy = easy.get();
    ex.head.url = url;
    char error_text[CURL_ERROR_SIZE] = {};
    const std::string target = hop_url ? hop_url(url) : url;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca_file) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file->c_str());
    if (!settings_.user_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.user_agent.c_str());
    if (settings_.connect_timeout.count() > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
    if (settings_.total_timeout.count() > 0)
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout.count()));
    if (method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (method == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &ex);

    const CURLcode code = curl_easy_perform(e);
    if (ex.location) {
      if (hop >= settings_.max_redirects) return std::unexpected(HttpFailure{FailureKind::Other, "too many redirects"});
      auto next = resolve_location(url, *ex.location);
      if (!next) return std::unexpected(HttpFailure{FailureKind::Other, "redirect to a URL that does not parse"});
      auto next_scheme = url_scheme(*next);
      if (*scheme == "https" && next_scheme != "https")
        return std::unexpected(HttpFailure{FailureKind::Other, "redirect from https to another scheme refused"});
      url = std::move(*next);
      // As browsers do: only 307 and 308 repeat a POST; the other redirects fetch the new place.
      if (method == "POST" && ex.head.status != 307 && ex.head.status != 308) method = "GET";
      continue;
    }
    if (!ex.handler_error.empty()) return std::unexpected(HttpFailure{FailureKind::Other, ex.handler_error});
    if (ex.stopped) return Outcome::Stopped;
    if (ex.aborted) return std::unexpected(HttpFailure{FailureKind::Other, "the exchange was aborted"});
    if (code != CURLE_OK) {
      std::string detail = error_text[0] ? error_text : curl_easy_strerror(code);
      return std::unexpected(HttpFailure{classify(code, ex.head_done), std::move(detail)});
    }
    if (!ex.head_done) return std::unexpected(HttpFailure{FailureKind::Request, "no answer"});
    return Outcome::Complete;
  }
}

FetchReply HttpClient::fetch(const Request& request, const FetchOptions& options) const {
  FetchReply reply;
  auto outcome = send(
      request,
      [&](const ResponseHead& head) {
        reply.head = head;
        const bool success = head.status >= 200 && head.status <= 299;
        const bool wanted = options.body == BodyWanted::Always || (options.body == BodyWanted::OnSuccess && success);
        return wanted ? BodyAction::Continue : BodyAction::Stop;
      },
      [&](std::span<const char> chunk) {
        if (chunk.size() > options.body_limit - reply.body.size()) {
          reply.over_limit = true;
          return BodyAction::Stop;
        }
        reply.body.append(chunk.data(), chunk.size());
        return BodyAction::Continue;
      },
      options.hop_url);
  if (!outcome) reply.error = std::move(outcome.error());
  return reply;
}

}  // namespace mykestrix::net
