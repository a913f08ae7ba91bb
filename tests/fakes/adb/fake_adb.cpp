// A fake adb: answers the client's command lines from a state folder that plays the phone.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_adb_system.h"

namespace fs = std::filesystem;

namespace {

struct scenario {
  std::vector<std::string> fail;
  std::vector<std::string> hang;
  std::vector<std::string> slow;
  std::vector<std::string> fail_ports;
  std::optional<std::string> connect_output;
  std::optional<std::string> server;
  std::string server_mode = "normal";
  std::string device_name = "Fake Phone";
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& e : v) {
    if (e == s) {
      return true;
    }
  }
  return false;
}

scenario read_scenario(const fs::path& state) {
  scenario sc;
  std::istringstream in(read_file(state / "scenario"));
  std::string line;
  while (std::getline(in, line)) {
    // A scenario written in text mode on Windows ends its lines with "\r\n".
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::size_t sp = line.find(' ');
    std::string key = line.substr(0, sp);
    std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (key == "fail") {
      sc.fail.push_back(value);
    } else if (key == "hang") {
      sc.hang.push_back(value);
    } else if (key == "slow") {
      sc.slow.push_back(value);
    } else if (key == "fail_port") {
      sc.fail_ports.push_back(value);
    } else if (key == "connect_output") {
      sc.connect_output = value;
    } else if (key == "server") {
      sc.server = value;
    } else if (key == "server_mode") {
      sc.server_mode = value;
    } else if (key == "device_name") {
      sc.device_name = value;
    }
  }
  return sc;
}

void log_call(const fs::path& state, const std::vector<std::string>& args, const std::string& input) {
  nlohmann::json line = {
      {"argv", args}, {"stdin", input}, {"program", fake_adb::own_path().string()}, {"pid", fake_adb::own_pid()}};
  fake_adb::append_atomically(state / "calls.log", line.dump() + "\n");
}

void append_line(const fs::path& file, const std::string& line) {
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

void remove_lines(const fs::path& file, const std::string& prefix) {
  std::istringstream in(read_file(file));
  std::string kept;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(prefix)) {
      kept += line + "\n";
    }
  }
  std::ofstream out(file, std::ios::trunc);
  out << kept;
}

// The local port of a tunnel line that names the device socket, or none.
std::optional<std::string> find_tunnel_port(const fs::path& file, const std::string& socket, bool reverse) {
  std::istringstream in(read_file(file));
  std::string line;
  std::optional<std::string> port;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string a;
    std::string b;
    words >> a >> b;
    std::string name = reverse ? a : b;
    std::string tcp = reverse ? b : a;
    if (name == "localabstract:" + socket && tcp.starts_with("tcp:")) {
      port = tcp.substr(4);  // the latest tunnel wins
    }
  }
  return port;
}

[[noreturn]] void hang_forever() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

int fail_with(const std::string& what) {
  std::cerr << "adb: error: " << what << " failed (scenario)\n";
  return 1;
}

std::string default_devices() {
  return "List of devices attached\n"
         "FAKE0001               device usb:1-1 product:fake model:Fake_Phone device:fake "
         "transport_id:1\n\n";
}

// Runs the device server in place of this process, as adb shell would run it on the phone.
int run_app_process(const fs::path& state, const scenario& sc, const std::vector<std::string>& shell_args) {
  // shell_args: CLASSPATH=... app_process / CLASS VERSION params...
  std::string classpath = shell_args[0].substr(sizeof("CLASSPATH=") - 1);
  if (!fs::is_regular_file(state / "device" / fs::path(classpath).relative_path())) {
    std::cerr << "Error: Could not find or load main class " << shell_args[3] << "\n";
    return 1;
  }
  std::string scid;
  bool forward = false;
  bool listing = false;
  for (std::size_t i = 5; i < shell_args.size(); ++i) {
    const std::string& p = shell_args[i];
    if (p.starts_with("scid=")) {
      scid = p.substr(5);
    } else if (p == "tunnel_forward=true") {
      forward = true;
    } else if (p.starts_with("list_")) {
      listing = true;
    }
  }

  std::string server = sc.server.value_or("");
  if (server.empty()) {
    server =
        (fake_adb::own_path().parent_path().parent_path() / "device_server" / fake_adb::server_program_name()).string();
  }

  std::vector<std::string> args = {
      server, "--state", fake_adb::state_for_server(state, server), "--mode", sc.server_mode, "--name", sc.device_name};
  if (listing) {
    args.push_back("--list");
  } else {
    std::string socket = "kxmirror_" + scid;
    std::optional<std::string> port = forward ? find_tunnel_port(state / "forward", socket, false)
                                              : find_tunnel_port(state / "reverse", socket, true);
    if (!port) {
      std::cerr << "fake adb: no " << (forward ? "forward" : "reverse") << " tunnel for " << socket << "\n";
      return 1;
    }
    args.push_back(forward ? "--listen" : "--connect");
    args.push_back(*port);
  }
  args.push_back("--");
  for (std::size_t i = 5; i < shell_args.size(); ++i) {
    args.push_back(shell_args[i]);
  }
  return fake_adb::run_in_place(args, state);
}

int run(const fs::path& state, const scenario& sc, std::vector<std::string> args, const std::string& input) {
  std::string serial = "FAKE0001";
  if (args.size() >= 2 && args[0] == "-s") {
    serial = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) {
    std::cerr << "adb: no command\n";
    return 1;
  }
  const std::string& cmd = args[0];
  std::string word = cmd;
  if (cmd == "shell" && args.size() >= 2) {
    word = args[1] == "getprop" ? "shell-getprop" : args[1] == "ip" ? "shell-ip" : "shell";
  }
  if (contains(sc.hang, word)) {
    hang_forever();
  }
  if (contains(sc.slow, word)) {
    // A long transfer: answers after 20 s unless killed first.
    std::this_thread::sleep_for(std::chrono::seconds(20));
  }
  if (contains(sc.fail, word)) {
    return fail_with(word);
  }

  if (cmd == "version") {
    std::cout << "Android Debug Bridge version 1.0.41 (fake)\n";
    return 0;
  }
  if (cmd == "start-server" || cmd == "kill-server") {
    return 0;
  }
  if (cmd == "devices") {
    std::string devices = fs::exists(state / "devices") ? read_file(state / "devices") : default_devices();
    std::cout << devices;
    return 0;
  }
  if (cmd == "push" && args.size() == 3) {
    fs::path target = state / "device" / fs::path(args[2]).relative_path();
    if (args[2].ends_with('/')) {
      // A folder target keeps the file's own name, as adb does.
      target = target / fs::path(args[1]).filename();
    }
    fs::create_directories(target.parent_path());
    std::error_code ec;
    fs::copy_file(args[1], target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::cerr << "adb: error: cannot stat '" << args[1] << "': " << ec.message() << "\n";
      return 1;
    }
    std::cout << args[1] << ": 1 file pushed, 0 skipped.\n";
    return 0;
  }
  if (cmd == "install" && args.size() == 3 && args[1] == "-r") {
    if (!fs::exists(args[2])) {
      std::cerr << "adb: failed to stat " << args[2] << ": No such file or directory\n";
      return 1;
    }
    append_line(state / "installed", args[2]);
    std::cout << "Performing Streamed Install\nSuccess\n";
    return 0;
  }
  if (cmd == "reverse" && args.size() == 3 && args[1] == "--remove") {
    remove_lines(state / "reverse", args[2] + " ");
    return 0;
  }
  if (cmd == "reverse" && args.size() == 3) {
    append_line(state / "reverse", args[1] + " " + args[2]);
    return 0;
  }
  if (cmd == "forward" && args.size() == 3 && args[1] == "--remove") {
    remove_lines(state / "forward", args[2] + " ");
    return 0;
  }
  if (cmd == "forward" && args.size() == 3) {
    if (args[1].starts_with("tcp:") && contains(sc.fail_ports, args[1].substr(4))) {
      std::cerr << "adb: error: cannot bind listener: Address already in use\n";
      return 1;
    }
    append_line(state / "forward", args[1] + " " + args[2]);
    return 0;
  }
  if (cmd == "tcpip" && args.size() == 2) {
    fs::create_directories(state / "props");
    std::ofstream(state / "props" / "service.adb.tcp.port") << args[1] << "\n";
    std::cout << "restarting in TCP mode port: " << args[1] << "\n";
    return 0;
  }
  if (cmd == "connect" && args.size() == 2) {
    std::cout << sc.connect_output.value_or("connected to " + args[1]) << "\n";
    return 0;
  }
  if (cmd == "disconnect" && args.size() <= 2) {
    std::cout << "disconnected " << (args.size() == 2 ? args[1] : std::string("everything")) << "\n";
    return 0;
  }
  if (cmd == "pair" && args.size() == 2) {
    // The code comes on standard input, one line.
    std::string code = input;
    if (code.ends_with('\n')) {
      code.pop_back();
    }
    if (fs::exists(state / "pairing_code") && code == read_file(state / "pairing_code")) {
      std::cout << "Successfully paired to " << args[1] << " [guid=adb-fake]\n";
    } else {
      std::cout << "Failed: Wrong password or connection was dropped.\n";
    }
    return 0;
  }
  if (cmd == "shell" && args.size() == 3 && args[1] == "getprop") {
    fs::path prop = state / "props" / args[2];
    std::cout << (fs::exists(prop) ? read_file(prop) : std::string("\n"));
    return 0;
  }
  if (cmd == "shell" && args.size() == 3 && args[1] == "dumpsys" && args[2] == "battery") {
    std::cout << read_file(state / "battery");
    return 0;
  }
  if (cmd == "shell" && args.size() == 3 && args[1] == "ip" && args[2] == "route") {
    std::cout << read_file(state / "ip_route");
    return 0;
  }
  if (cmd == "shell" && args.size() >= 7 && args[1].starts_with("CLASSPATH=") && args[2] == "app_process") {
    return run_app_process(state, sc, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  std::cerr << "adb: unknown command " << cmd << " (serial " << serial << ")\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* state_env = std::getenv("FAKE_ADB_STATE");
  if (!state_env || !*state_env) {
    std::cerr << "fake adb: FAKE_ADB_STATE is not set\n";
    return 2;
  }
  fs::path state = state_env;
  std::vector<std::string> args(argv + 1, argv + argc);
  bool app_process = false;
  for (const std::string& a : args) {
    app_process = app_process || a == "app_process";
  }
  // The device server's shell keeps standard input open: do not wait for it there.
  const std::string input = app_process ? std::string() : fake_adb::read_stdin();
  log_call(state, args, input);
  return run(state, read_scenario(state), std::move(args), input);
}
