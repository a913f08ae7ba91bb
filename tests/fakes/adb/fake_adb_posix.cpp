#include "fake_adb_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace fake_adb {

std::string read_stdin() {
  if (isatty(STDIN_FILENO)) {
    return {};
  }
  std::string data;
  char buf[4096];
  ssize_t r;
  while ((r = read(STDIN_FILENO, buf, sizeof(buf))) > 0) {
    data.append(buf, static_cast<std::size_t>(r));
  }
  return data;
}

void append_atomically(const std::filesystem::path& file, const std::string& text) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd != -1) {
    ssize_t w = write(fd, text.data(), text.size());
    (void)w;
    close(fd);
  }
}

std::filesystem::path own_path() {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
  self[len > 0 ? len : 0] = '\0';
  return self;
}

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }

std::string server_program_name() { return "fake_device_server"; }

std::string state_for_server(const std::filesystem::path& state, const std::string& /*server*/) {
  return state.string();
}

int run_in_place(std::vector<std::string>& args, const std::filesystem::path& /*state*/) {
  // Killing adb kills the server, as on the phone: the server is this process.
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::cerr << "fake adb: cannot run " << args[0] << ": " << std::strerror(errno) << "\n";
  return 1;
}

}  // namespace fake_adb
