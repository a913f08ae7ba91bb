#include "test_support.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "util/log.h"
#include "util/sdl.h"

namespace kxtest {

namespace {

void capture_output(void* userdata, int, kxmirror::vl_sdl_log_priority priority, const char* message) {
  static const char* const names[] = {nullptr, nullptr, "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL"};
  int p = static_cast<int>(priority);
  std::string name = p >= 2 && p <= 7 ? names[p] : "?";
  static_cast<log_capture*>(userdata)->add(name + ": " + message);
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

log_capture::log_capture() {
  kxmirror::vl_sdl_log_set_output_function(capture_output, this);
  kxmirror::vl_set_log_level(kxmirror::VL_LOG_LEVEL_DEBUG);
}

log_capture::~log_capture() {
  kxmirror::vl_log_configure();
  kxmirror::vl_set_log_level(kxmirror::VL_LOG_LEVEL_INFO);
}

void log_capture::add(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

std::vector<std::string> log_capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool log_capture::contains(const std::string& line) const {
  std::lock_guard lock(mutex_);
  for (const std::string& l : lines_) {
    if (l == line) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> log_capture::starting_with(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const std::string& l : lines_) {
    if (l.starts_with(prefix)) {
      out.push_back(l);
    }
  }
  return out;
}

fd_capture::fd_capture(int fd) : fd_(fd) {
  std::fflush(stdout);
  std::fflush(stderr);
  saved_ = dup(fd);
  int file = open((dir_.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(file, fd);
  close(file);
}

fd_capture::~fd_capture() { finish(); }

std::string fd_capture::finish() {
  if (!done_) {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_, fd_);
    close(saved_);
    text_ = read_whole(dir_.path() / "out");
    done_ = true;
  }
  return text_;
}

fake_phone::fake_phone() {
  setenv("ADB", FAKE_ADB_PATH, 1);
  setenv("FAKE_ADB_STATE", dir_.path().c_str(), 1);
  server_file_ = dir_.path() / "kxmirror-server";
  std::ofstream(server_file_) << "fake device server jar\n";
  setenv("KXMIRROR_SERVER_PATH", server_file_.c_str(), 1);
  unsetenv("ANDROID_SERIAL");
  scenario(std::string("server ") + FAKE_DEVICE_SERVER_PATH);
}

fake_phone::~fake_phone() {
  unsetenv("ADB");
  unsetenv("FAKE_ADB_STATE");
  unsetenv("KXMIRROR_SERVER_PATH");
}

void fake_phone::scenario(const std::string& line) {
  std::ofstream(dir_.path() / "scenario", std::ios::app) << line << "\n";
}

void fake_phone::devices(const std::string& output) { write("devices", output); }

void fake_phone::prop(const std::string& name, const std::string& value) {
  fs::create_directories(dir_.path() / "props");
  write("props/" + name, value);
}

void fake_phone::write(const std::string& relative, const std::string& content) {
  std::ofstream(dir_.path() / relative, std::ios::binary) << content;
}

std::string fake_phone::read(const std::string& relative) const { return read_whole(dir_.path() / relative); }

std::vector<std::vector<std::string>> fake_phone::calls() const {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(read("calls.log"));
  std::string line;
  while (std::getline(in, line)) {
    out.push_back(nlohmann::json::parse(line).at("argv").get<std::vector<std::string>>());
  }
  return out;
}

std::vector<int> child_pids() {
  std::vector<int> pids;
  int self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::string stat = read_whole(entry.path() / "stat");
    // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == self) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

std::pair<unsigned, unsigned> free_port_range(unsigned n) {
  std::mt19937 rng(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 200; ++attempt) {
    unsigned first = 20000 + rng() % 30000;
    bool all_free = true;
    for (unsigned p = first; p < first + n && all_free; ++p) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in sin{};
      sin.sin_family = AF_INET;
      sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      sin.sin_port = htons(static_cast<std::uint16_t>(p));
      all_free = bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) == 0;
      close(fd);
    }
    if (all_free) {
      return {first, first + n - 1};
    }
  }
  throw std::runtime_error("no free port range");
}

std::string join(const std::vector<std::string>& words, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    out += (i ? sep : "") + words[i];
  }
  return out;
}

}  // namespace kxtest
