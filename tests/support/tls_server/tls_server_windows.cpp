// The HTTPS test server for the Windows tests: they run under wine, and the server is the
// Linux program serve_main.cpp (built beside them), started as a child and reached over
// loopback. Its files are Linux paths; wine shows the Linux root as drive Z:.
#include "tests/support/tls_server/tls_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>

#include "tests/support/files.h"
#include "tests/support/tls_server/tls_wire.h"

namespace mykestrix::test {
namespace fs = std::filesystem;

namespace {

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("test server: " + what);
}

std::wstring wide(const std::string& text) {
  std::wstring out(text.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

// A Linux path as this side sees it.
fs::path from_linux(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows)
    if (c == '/') c = '\\';
  return fs::u8path(windows);
}

void start_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    check(WSAStartup(MAKEWORD(2, 2), &data) == 0, "WSAStartup");
  });
}

struct Answer {
  long status = 0;
  std::string body;
};

size_t gather(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One order over the control port (plain HTTP on loopback).
Answer order(int port, const std::string& method, const std::string& path_and_query, const std::string& body = {}) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  check(easy != nullptr, "curl handle");
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + path_and_query;
  Answer answer;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, gather);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer.body);
  // The whole order in one go (no "Expect: 100-continue" round), as JSON (a form body would be
  // parsed by the server and limited in size).
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Expect:"),
                                                                      curl_slist_free_all);
  check(headers && curl_slist_append(headers.get(), "Content-Type: application/json") != nullptr, "headers");
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  if (method == "POST") {
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
  }
  const CURLcode code = curl_easy_perform(easy.get());
  check(code == CURLE_OK, "order " + path_and_query + ": " + curl_easy_strerror(code));
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  check(answer.status == 200, "order " + path_and_query + " answered " + std::to_string(answer.status) + ": " + answer.body);
  return answer;
}

std::string escaped(const std::string& text) {
  char* out = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  check(out != nullptr, "escape");
  std::string result(out);
  curl_free(out);
  return result;
}

}  // namespace

std::optional<std::string> SeenRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct TlsServer::Impl {
  HANDLE process = nullptr;
  int port = 0;
  int control = 0;
  fs::path ca_file;
};

// The Linux program always makes RSA keys: wine's certificate checks reject some ECDSA signatures.
TlsServer::TlsServer(Trust trust, Keys) : impl_(std::make_unique<Impl>()) {
  static std::atomic<int> counter{0};
  const std::string ready = "/tmp/mk-tls-ready-" + std::to_string(GetCurrentProcessId()) + "-" +
                            std::to_string(++counter) + "-" + std::to_string(GetTickCount64()) + ".json";
  const fs::path ready_here = from_linux(ready);
  std::wstring command = L"\"" + wide(MK_TLS_SERVE) + L"\" " + wide(ready);
  if (trust == Trust::Untrusted) command += L" untrusted";
  const std::wstring program = from_linux(MK_TLS_SERVE).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  check(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info) != 0,
        "cannot start " MK_TLS_SERVE ", error " + std::to_string(GetLastError()));
  CloseHandle(info.hThread);
  impl_->process = info.hProcess;
  // The program renames the whole file into place once it listens.
  check(wait_until([&] { return fs::exists(ready_here); }, std::chrono::seconds(30)),
        "no ready file from " MK_TLS_SERVE " within 30 s");
  const auto doc = nlohmann::json::parse(read_file(ready_here));
  std::error_code ec;
  fs::remove(ready_here, ec);
  impl_->port = doc.at("port").get<int>();
  impl_->control = doc.at("control").get<int>();
  impl_->ca_file = from_linux(doc.at("ca_file").get<std::string>());
}

TlsServer::~TlsServer() {
  try {
    order(impl_->control, "POST", "/release");
    order(impl_->control, "POST", "/stop");
  } catch (const std::exception&) {
    // Already gone: nothing to stop.
  }
  WaitForSingleObject(impl_->process, 10000);
  CloseHandle(impl_->process);
}

std::string TlsServer::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
int TlsServer::port() const { return impl_->port; }
const fs::path& TlsServer::ca_file() const { return impl_->ca_file; }

void TlsServer::set(const std::string& path, Reply reply) {
  order(impl_->control, "POST", "/set?path=" + escaped(path), wire::reply_json(reply).dump());
}

void TlsServer::redirect(const std::string& path, const std::string& location, int status) {
  Reply reply;
  reply.status = status;
  reply.ranges = false;
  reply.headers = {{"Location", location}};
  set(path, std::move(reply));
}

std::vector<SeenRequest> TlsServer::requests() const {
  std::vector<SeenRequest> out;
  for (const auto& r : nlohmann::json::parse(order(impl_->control, "GET", "/requests").body))
    out.push_back(wire::request_of(r));
  return out;
}

std::vector<SeenRequest> TlsServer::requests(const std::string& path) const {
  std::vector<SeenRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void TlsServer::release_stalls() { order(impl_->control, "POST", "/release"); }

int closed_port() {
  start_winsock();
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  check(s != INVALID_SOCKET, "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind closed port");
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::closesocket(s);
  return ntohs(addr.sin_port);
}

struct HangUpThread {
  SOCKET listener = INVALID_SOCKET;
  std::thread thread;
  std::atomic<bool> stop{false};
};

HangUpServer::HangUpServer() : thread_(std::make_unique<HangUpThread>()) {
  start_winsock();
  thread_->listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  check(thread_->listener != INVALID_SOCKET, "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(::bind(thread_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "bind hang-up server");
  check(::listen(thread_->listener, 8) == 0, "listen hang-up server");
  int len = sizeof addr;
  ::getsockname(thread_->listener, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_->thread = std::thread([this] {
    while (!thread_->stop) {
      const SOCKET peer = ::accept(thread_->listener, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      const DWORD limit_ms = 5000;
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit_ms), sizeof limit_ms);
      std::string seen;
      char buffer[4096];
      while (seen.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
      }
      ::closesocket(peer);
    }
  });
}

HangUpServer::~HangUpServer() {
  thread_->stop = true;
  ::closesocket(thread_->listener);
  if (thread_->thread.joinable()) thread_->thread.join();
}

}  // namespace mykestrix::test
