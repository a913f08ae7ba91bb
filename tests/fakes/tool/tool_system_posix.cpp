#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/fakes/tool/tool_system.h"

namespace mykestrix::fake_tool {


std::optional<std::string> env_value(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::filesystem::path path_from_text(const std::string& text) { return std::filesystem::path(text); }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

std::string read_stdin() {
  if (::isatty(STDIN_FILENO)) return {};
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void write_stream(Stream stream, std::string_view bytes) {
  const int fd = stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

FolderLock::FolderLock(const std::filesystem::path& file)
    : handle_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (handle_ >= 0) ::flock(static_cast<int>(handle_), LOCK_EX);
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t parent_process_id() { return static_cast<std::uint32_t>(::getppid()); }

// The process layer of this system passes them on in a variable.
std::optional<std::string> creation_flags() { return env_value("MYKESTRIX_CREATION_FLAGS"); }

}  // namespace mykestrix::fake_tool
