#include "tests/support/tls_server/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace mykestrix::test {
namespace fs = std::filesystem;

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `name`, signed by `issuer` (itself when null), valid for a day.
Cert make_cert(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool is_ca, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "new");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (is_ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    // The address as a DNS name too: curl on Windows' own TLS matches host names only.
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost");
  }
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void write_cert(const fs::path& file, X509* cert) {
  FILE* out = std::fopen(file.c_str(), "w");
  check(out != nullptr, "open cert file");
  PEM_write_X509(out, cert);
  std::fclose(out);
}

void write_key(const fs::path& file, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "w");
  check(out != nullptr, "open key file");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

struct ByteRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> last;
};

// "bytes=N-" or "bytes=N-M", or nullopt.
std::optional<ByteRange> range_of(const httplib::Request& req) {
  if (!req.has_header("Range")) return std::nullopt;
  const std::string value = req.get_header_value("Range");
  const auto dash = value.find('-');
  if (!value.starts_with("bytes=") || dash == std::string::npos) return std::nullopt;
  try {
    ByteRange range{std::stoull(value.substr(6, dash - 6)), std::nullopt};
    if (dash + 1 < value.size()) range.last = std::stoull(value.substr(dash + 1));
    return range;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> SeenRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct TlsServer::Impl {
  TempDir dir{"mk-tls"};
  fs::path ca_file;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable released_cv;
  bool released = false;
  std::map<std::string, std::shared_ptr<const Reply>> replies;
  std::vector<SeenRequest> seen;

  void handle(const httplib::Request& req, httplib::Response& res);
  void send_body(const httplib::Request& req, httplib::Response& res, std::shared_ptr<const Reply> reply,
                 std::uint64_t from, std::uint64_t length);
  // Waits until released; false when it was.
  void wait_released() {
    std::unique_lock lock(mutex);
    released_cv.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
  }
};

void TlsServer::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<const Reply> shared_reply;
  {
    std::lock_guard lock(mutex);
    SeenRequest record{req.method, req.path, req.target, {}, {}, req.body};
    for (const auto& [k, v] : req.params) record.params[k] = v;
    for (const auto& [k, v] : req.headers) record.headers[lower(k)] = v;
    seen.push_back(std::move(record));
    auto it = replies.find(req.path);
    if (it == replies.end()) {
      res.status = 404;
      res.set_content("no such path", "text/plain");
      return;
    }
    shared_reply = it->second;
  }
  const Reply& reply = *shared_reply;
  // The server's own range handling is bypassed: each reply decides what a range gets.
  const auto range = range_of(req);
  const_cast<httplib::Request&>(req).ranges.clear();
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (req.method == "HEAD" && reply.head_status != 0) {
    res.status = reply.head_status;
    return;
  }
  res.status = reply.status;
  const std::uint64_t size = reply.body.size();
  std::uint64_t from = 0;
  std::uint64_t end = size;
  if (reply.status == 200 && reply.ranges && range) {
    if (range->start >= size) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
    }
    from = range->start;
    if (range->last && *range->last + 1 < size) end = *range->last + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(end - 1) + "/" +
                                        (reply.star_total ? std::string("*") : std::to_string(size)));
  }
  send_body(req, res, shared_reply, from, end - from);
}

void TlsServer::Impl::send_body(const httplib::Request& req, httplib::Response& res, std::shared_ptr<const Reply> reply,
                                std::uint64_t from, std::uint64_t length) {
  std::string content_type = "application/octet-stream";
  for (const auto& [name, value] : reply->headers)
    if (lower(name) == "content-type") content_type = value;
  if (req.method == "HEAD" || length == 0) {
    res.set_header("Content-Length", std::to_string(length));
    return;
  }
  // The body is read in place (large bodies are never copied per request).
  res.set_content_provider(length, content_type,
                           [this, reply, from](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                             std::size_t n = want;
                             if (reply->drip_bytes > 0) {
                               n = std::min(n, reply->drip_bytes);
                               if (offset > 0) {
                                 std::unique_lock lock(mutex);
                                 if (released_cv.wait_for(lock, reply->drip_every, [this] { return released; }))
                                   return false;
                               }
                             }
                             if (reply->stall_after && offset >= *reply->stall_after) {
                               wait_released();
                               return false;
                             }
                             if (reply->stall_after) n = std::min(n, *reply->stall_after - offset);
                             if (reply->cut_after) {
                               if (offset >= *reply->cut_after) return false;
                               n = std::min(n, *reply->cut_after - offset);
                             }
                             return sink.write(reply->body.data() + from + offset, n);
                           });
}

TlsServer::TlsServer(Trust trust, Keys keys) : impl_(std::make_unique<Impl>()) {
  auto make_key = [keys] { return Key(keys == Keys::Rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256")); };
  Key ca_key = make_key();
  Key leaf_key = make_key();
  check(ca_key && leaf_key, "key");
  Cert ca = make_cert("MyKestrix Test CA", ca_key.get(), nullptr, nullptr, true, 1);
  Cert leaf = trust == Trust::Trusted ? make_cert("127.0.0.1", leaf_key.get(), ca.get(), ca_key.get(), false, 2)
                                      : make_cert("127.0.0.1", leaf_key.get(), nullptr, nullptr, false, 3);
  impl_->ca_file = impl_->dir.path() / "ca.pem";
  const fs::path cert_file = impl_->dir.path() / "server.pem";
  const fs::path key_file = impl_->dir.path() / "server.key";
  write_cert(impl_->ca_file, ca.get());
  write_cert(cert_file, leaf.get());
  write_key(key_file, leaf_key.get());

  impl_->server = std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str());
  check(impl_->server->is_valid(), "server setup");
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  impl_->server->set_keep_alive_max_count(1);
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  check(impl_->port > 0, "bind");
  impl_->thread = std::thread([this] { impl_->server->listen_after_bind(); });
  for (int i = 0; i < 500 && !impl_->server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  check(impl_->server->is_running(), "listen");
}

TlsServer::~TlsServer() {
  release_stalls();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
int TlsServer::port() const { return impl_->port; }
const fs::path& TlsServer::ca_file() const { return impl_->ca_file; }

void TlsServer::set(const std::string& path, Reply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::make_shared<const Reply>(std::move(reply));
}

void TlsServer::redirect(const std::string& path, const std::string& location, int status) {
  Reply reply;
  reply.status = status;
  reply.ranges = false;
  reply.headers = {{"Location", location}};
  set(path, std::move(reply));
}

std::vector<SeenRequest> TlsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<SeenRequest> TlsServer::requests(const std::string& path) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void TlsServer::release_stalls() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->released = true;
  }
  impl_->released_cv.notify_all();
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind closed port");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

struct HangUpThread {
  std::thread thread;
  std::atomic<bool> stop{false};
};

HangUpServer::HangUpServer() : thread_(std::make_unique<HangUpThread>()) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind hang-up server");
  check(::listen(listener_, 8) == 0, "listen hang-up server");
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_->thread = std::thread([this] {
    while (!thread_->stop) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      timeval limit{5, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string seen;
      char buffer[4096];
      while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(peer);
    }
  });
}

HangUpServer::~HangUpServer() {
  thread_->stop = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  if (thread_->thread.joinable()) thread_->thread.join();
}

}  // namespace mykestrix::test
