#include "shell_http/http_plugin.h"

#include <cctype>

#include <fmt/format.h>

#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url.h"
#include "platform/shell/grants.h"
#include "platform/shell/invoke.h"

namespace mykestrix::shell::http_plugin {
namespace {

std::string invalid(std::string_view command, std::string_view what) {
  return fmt::format("invalid args `clientConfig` for command `{}`: {}", command, what);
}

std::expected<std::uint32_t, std::string> rid_arg(const Invoke& call) {
  auto rid = call.arg<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  return *rid;
}

nlohmann::ordered_json header_pairs(const HeaderList& headers) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& [name, value] : headers) out.push_back({name, value});
  return out;
}

}  // namespace

std::expected<FetchRequest, std::string> fetch_request_from_args(const nlohmann::json& args, std::string_view command) {
  auto config = args.find("clientConfig");
  if (config == args.end() || !config->is_object()) return std::unexpected(invalid(command, "expected an object"));
  FetchRequest r;
  auto url = config->find("url");
  if (url == config->end() || !url->is_string()) return std::unexpected(invalid(command, "`url` must be a text"));
  r.url = url->get<std::string>();
  auto scheme = net::url_scheme(r.url);
  if (!scheme || (*scheme != "http" && *scheme != "https"))
    return std::unexpected(fmt::format("url {} is not an http or https URL", r.url));
  if (auto m = config->find("method"); m != config->end() && !m->is_null()) {
    if (!m->is_string()) return std::unexpected(invalid(command, "`method` must be a text"));
    r.method = m->get<std::string>();
    for (char& c : r.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (r.method != "GET" && r.method != "HEAD" && r.method != "POST")
    return std::unexpected(fmt::format("the method {} is not supported (GET, HEAD and POST are)", r.method));
  if (auto h = config->find("headers"); h != config->end() && !h->is_null()) {
    if (!h->is_array()) return std::unexpected(invalid(command, "`headers` must be a list of [name, value]"));
    for (const auto& pair : *h) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return std::unexpected(invalid(command, "`headers` must be a list of [name, value]"));
      r.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (auto d = config->find("data"); d != config->end() && !d->is_null()) {
    if (!d->is_array()) return std::unexpected(invalid(command, "`data` must be a list of bytes"));
    for (const auto& b : *d) {
      if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
        return std::unexpected(invalid(command, "`data` must be a list of bytes"));
      r.body.push_back(static_cast<char>(b.get<std::uint8_t>()));
    }
    if (r.method != "POST") return std::unexpected(fmt::format("a {} request carries no body", r.method));
  }
  if (auto t = config->find("connectTimeout"); t != config->end() && !t->is_null()) {
    if (!t->is_number_unsigned()) return std::unexpected(invalid(command, "`connectTimeout` must be milliseconds"));
    r.connect_timeout = std::chrono::milliseconds(t->get<std::uint64_t>());
  }
  if (auto m = config->find("maxRedirections"); m != config->end() && !m->is_null()) {
    if (!m->is_number_unsigned() || m->get<std::uint64_t>() > 100)
      return std::unexpected(invalid(command, "`maxRedirections` must be a count up to 100"));
    r.max_redirections = m->get<int>();
  }
  return r;
}

Transport default_transport() {
  return
      [](const FetchRequest& r, const std::function<bool()>& cancelled) -> std::expected<FetchResponse, std::string> {
        net::ClientSettings settings;
        settings.user_agent = r.user_agent;
        if (r.connect_timeout) settings.connect_timeout = *r.connect_timeout;
        if (r.max_redirections) settings.max_redirects = *r.max_redirections;
        settings.abort = cancelled;
        auto client = net::HttpClient::build(std::move(settings));
        if (!client)
          return std::unexpected(fmt::format("the HTTP client could not be built: {}", client.error().detail));
        net::Request request;
        request.method = r.method;
        request.url = r.url;
        for (const auto& [name, value] : r.headers) request.headers.push_back({name, value});
        request.body = r.body;

        std::string refused_hop;
        net::HopUrl hop = [&](const std::string& url) {
          if (!r.hop_allowed || r.hop_allowed(url)) return url;
          refused_hop = url;
          return std::string();  // no URL at all: the client fails the hop before it connects
        };
        FetchResponse out;
        auto answer = client->send(
            request,
            [&](const net::ResponseHead& head) {
              out.status = head.status;
              out.url = head.url;
              for (const auto& h : head.headers) out.headers.emplace_back(h.name, h.value);
              return net::BodyAction::Continue;
            },
            [&](std::span<const char> chunk) {
              out.body.append(chunk.data(), chunk.size());
              return net::BodyAction::Continue;
            },
            hop);
        if (!refused_hop.empty())
          return std::unexpected(
              fmt::format("the redirect to {} is outside the allowed scope", net::loggable_url(refused_hop)));
        if (!answer) {
          if (cancelled()) return std::unexpected(std::string("the request was cancelled"));
          return std::unexpected(
              fmt::format("error sending request for url ({}): {}", net::loggable_url(r.url), answer.error().detail));
        }
        return out;
      };
}

HttpPlugin::HttpPlugin(Transport transport) : transport_(std::move(transport)) {}

std::uint32_t HttpPlugin::next_rid() { return ++last_rid_; }

bool HttpPlugin::invoke(std::string_view command, Invoke& call) {
  if (command == "fetch") {
    auto request = fetch_request_from_args(call.args, call.command);
    if (!request) return call.reject(request.error()), true;
    const auto& config = call.app.context().config;
    request->user_agent = fmt::format("{}/{}", config.product_name, config.version);
    // URL scopes use no base-folder variables.
    request->hop_allowed = [grants = call.app.context().grants, window = call.window_label](const std::string& url) {
      nlohmann::json args{{"clientConfig", {{"url", url}}}};
      return check_access(grants, {}, window, "http", "fetch", args).access == Access::Allowed;
    };
    std::lock_guard lock(mutex_);
    const std::uint32_t rid = next_rid();
    requests_[rid] = Pending{std::move(*request)};
    call.resolve(rid);
    return true;
  }
  if (command == "fetch_send") {
    auto rid = rid_arg(call);
    if (!rid) return call.reject(rid.error()), true;
    FetchRequest request;
    std::shared_ptr<std::atomic<bool>> cancelled;
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(*rid);
      if (it == requests_.end() || it->second.sent)
        return call.reject(fmt::format("no request with rid {} is waiting to be sent", *rid)), true;
      it->second.sent = true;
      request = it->second.request;
      cancelled = it->second.cancelled;
    }
    call.app.runtime().spawn_blocking([this, call, rid = *rid, request = std::move(request), cancelled] {
      auto answer = transport_(request, [cancelled] { return cancelled->load(); });
      std::uint32_t body_rid = 0;
      {
        std::lock_guard lock(mutex_);
        requests_.erase(rid);
        if (answer) {
          body_rid = next_rid();
          bodies_[body_rid] = std::move(answer->body);
        }
      }
      if (!answer) {
        call.reject(answer.error());
        return;
      }
      nlohmann::ordered_json out;
      out["status"] = answer->status;
      out["statusText"] = std::string(net::reason_phrase(answer->status).value_or(""));
      out["headers"] = header_pairs(answer->headers);
      out["url"] = answer->url;
      out["rid"] = body_rid;
      call.resolve(std::move(out));
    });
    return true;
  }
  if (command == "fetch_read_body") {
    auto rid = rid_arg(call);
    if (!rid) return call.reject(rid.error()), true;
    std::string body;
    {
      std::lock_guard lock(mutex_);
      auto it = bodies_.find(*rid);
      if (it == bodies_.end()) return call.reject(fmt::format("no response body with rid {}", *rid)), true;
      body = std::move(it->second);
      bodies_.erase(it);
    }
    auto bytes = nlohmann::ordered_json::array();
    for (char c : body) bytes.push_back(static_cast<std::uint8_t>(c));
    call.resolve(std::move(bytes));
    return true;
  }
  if (command == "fetch_cancel") {
    auto rid = rid_arg(call);
    if (!rid) return call.reject(rid.error()), true;
    std::lock_guard lock(mutex_);
    if (auto it = requests_.find(*rid); it != requests_.end()) {
      it->second.cancelled->store(true);
      // One not sent yet goes at once; one in flight is removed when its transfer ends.
      if (!it->second.sent) requests_.erase(it);
    }
    call.resolve(nullptr);
    return true;
  }
  if (command == "fetch_cancel_body") {
    auto rid = rid_arg(call);
    if (!rid) return call.reject(rid.error()), true;
    std::lock_guard lock(mutex_);
    bodies_.erase(*rid);
    call.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace mykestrix::shell::http_plugin
