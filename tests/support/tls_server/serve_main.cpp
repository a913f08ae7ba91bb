// The HTTPS test server as a Linux program, for the Windows tests (they run under wine and
// reach it over loopback). It writes {"port", "control", "ca_file"} to the file its one
// argument names ("untrusted" as a second argument serves a self-signed certificate), then
// takes orders on a plain-HTTP control port on 127.0.0.1: POST /set?path=P (a reply as JSON),
// GET /requests, POST /release, POST /stop. With no order for ten minutes it ends by itself,
// so a test that died leaves nothing behind.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <httplib.h>

#include "tests/support/tls_server/tls_server.h"
#include "tests/support/tls_server/tls_wire.h"

using namespace mykestrix::test;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mk_tls_serve READY_FILE [untrusted]\n");
    return 2;
  }
  const std::filesystem::path ready = argv[1];
  const bool untrusted = argc > 2 && std::string(argv[2]) == "untrusted";
  // RSA keys: wine's certificate checks reject some ECDSA signatures.
  TlsServer server(untrusted ? TlsServer::Trust::Untrusted : TlsServer::Trust::Trusted, TlsServer::Keys::Rsa);

  httplib::Server control;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  auto last_order = std::chrono::steady_clock::now();
  control.set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    std::lock_guard lock(mutex);
    last_order = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  control.Post("/set", [&](const httplib::Request& req, httplib::Response& res) {
    try {
      server.set(req.get_param_value("path"), wire::reply_of(nlohmann::json::parse(req.body)));
      res.set_content("{}", "application/json");
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(e.what(), "text/plain");
    }
  });
  control.Get("/requests", [&](const httplib::Request&, httplib::Response& res) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : server.requests()) list.push_back(wire::request_json(r));
    res.set_content(wire::text(list), "application/json");
  });
  control.Post("/release", [&](const httplib::Request&, httplib::Response& res) {
    server.release_stalls();
    res.set_content("{}", "application/json");
  });
  control.Post("/stop", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
    std::lock_guard lock(mutex);
    stop = true;
    wake.notify_all();
  });
  const int control_port = control.bind_to_any_port("127.0.0.1");
  if (control_port <= 0) {
    std::fprintf(stderr, "mk_tls_serve: no control port\n");
    return 1;
  }
  std::thread listener([&] { control.listen_after_bind(); });

  // Written whole, then renamed: the test never reads half a file.
  const std::filesystem::path partial = ready.string() + ".partial";
  {
    std::ofstream out(partial);
    out << nlohmann::json{{"port", server.port()}, {"control", control_port}, {"ca_file", server.ca_file().string()}}
               .dump();
  }
  std::filesystem::rename(partial, ready);

  {
    std::unique_lock lock(mutex);
    while (!stop && std::chrono::steady_clock::now() - last_order < std::chrono::minutes(10))
      wake.wait_for(lock, std::chrono::seconds(1));
  }
  control.stop();
  listener.join();
  return 0;
}
