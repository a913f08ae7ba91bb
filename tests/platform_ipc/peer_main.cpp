// The second process of the cross-process tests. Usage:
//   pipe-echo NAME COUNT        serve COUNT clients: read one line, answer it back, flush
//   pipe-client NAME TEXT       send TEXT as one line, print the answer line (or "error CODE")
//   as-user UID MODE ARGS…      run MODE as user and group UID (needs root)
//   registry-fill HIVE PREFIX N set values PREFIX0 … PREFIX{N-1} under HKCU\Fill
//   mutex-hold PROFILE NAME     create the named mutex, print "held" or "existed", then keep
//                               it until standard input closes
// Prints "ready" once a server or mutex is in place, so the test knows when to go on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "platform/linux/named_mutex_linux.h"
#include "platform/pipe.h"
#include "platform/registry.h"

namespace mp = mykestrix::platform;

namespace {

int fail(const mp::SysError& error) {
  std::cout << "error " << error.code << "\n" << std::flush;
  return 3;
}

int pipe_echo(const std::string& name, int count) {
  auto server = mp::PipeServer::create(name, {.max_instances = 1});
  if (!server) return fail(server.error());
  auto instance = server->create_instance();
  if (!instance) return fail(instance.error());
  std::cout << "ready\n" << std::flush;
  for (int i = 0; i < count; ++i) {
    auto connection = instance->wait_for_client();
    if (!connection) return fail(connection.error());
    connection->set_read_timeout(std::chrono::seconds(10));
    auto line = connection->read_line(131072);
    if (!line) return fail(line.error());
    if (auto written = connection->write_all(*line); !written) return fail(written.error());
    if (auto flushed = connection->flush(); !flushed) return fail(flushed.error());
  }
  return 0;
}

int pipe_client(const std::string& name, const std::string& text) {
  auto connection = mp::pipe_open(name, {.read_timeout = std::chrono::seconds(10)});
  if (!connection) return fail(connection.error());
  if (auto written = connection->write_all(text + "\n"); !written) return fail(written.error());
  auto line = connection->read_line(131072);
  if (!line) return fail(line.error());
  std::cout << *line << std::flush;
  return 0;
}

int registry_fill(const std::string& hive, const std::string& prefix, int count) {
  const mp::Registry registry(hive);
  const mp::RegKeyPath key{mp::RegRoot::CurrentUser, "Fill"};
  for (int i = 0; i < count; ++i) {
    auto done = registry.set(key, prefix + std::to_string(i), mp::RegValue::dword(static_cast<std::uint32_t>(i)));
    if (!done) return fail(done.error());
  }
  return 0;
}

int mutex_hold(const std::string& profile, const std::string& name) {
  auto mutex = mp::create_named_mutex_in(profile, name);
  if (!mutex) return fail(mutex.error());
  std::cout << (mutex->already_existed() ? "existed\n" : "held\n") << std::flush;
  char byte;
  while (::read(0, &byte, 1) > 0) {}
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() > 2 && args[0] == "as-user") {
    const auto id = static_cast<unsigned>(std::atoi(args[1].c_str()));
    if (::setgid(id) != 0 || ::setuid(id) != 0) {
      std::cout << "error setuid\n" << std::flush;
      return 4;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() == 3 && args[0] == "pipe-echo") return pipe_echo(args[1], std::atoi(args[2].c_str()));
  if (args.size() == 3 && args[0] == "pipe-client") return pipe_client(args[1], args[2]);
  if (args.size() == 4 && args[0] == "registry-fill")
    return registry_fill(args[1], args[2], std::atoi(args[3].c_str()));
  if (args.size() == 3 && args[0] == "mutex-hold") return mutex_hold(args[1], args[2]);
  std::cerr << "usage: mk_platform_ipc_peer pipe-echo|pipe-client|registry-fill|mutex-hold ARGS\n";
  return 2;
}
