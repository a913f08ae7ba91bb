// Named mutexes as lock files in the machine profile. flock belongs to the open file, so
// the kernel releases it when the owner closes it or dies, however it dies.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/machine.h"

namespace mykestrix::platform {

std::string mutex_file_name(std::string_view name) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string file;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '_' || (byte == '.' && !file.empty())) {
      file += c;
    } else {
      file += '%';
      file += digits[byte >> 4];
      file += digits[byte & 0xF];
    }
  }
  return file + ".lock";
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), already_existed_(other.already_existed_) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    already_existed_ = other.already_existed_;
  }
  return *this;
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<NamedMutex, SysError> create_named_mutex_in(const std::filesystem::path& profile_root,
                                                          std::string_view name) {
  // Windows limits object names to MAX_PATH characters.
  if (name.empty() || name.size() > 260) return std::unexpected(sys_error(ERROR_INVALID_PARAMETER));
  const auto folder = profile_root / "mutexes";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto path = folder / mutex_file_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    const std::uint32_t code =
        err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    return std::unexpected(SysError{code, "mutex " + path.string() + ": " + std::strerror(err)});
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return NamedMutex(-1, true);
    return std::unexpected(SysError{ERROR_ACCESS_DENIED, "mutex " + path.string() + ": " + std::strerror(err)});
  }
  return NamedMutex(fd, false);
}

std::expected<NamedMutex, SysError> create_named_mutex(std::string_view name) {
  return create_named_mutex_in(machine_root(), name);
}

}  // namespace mykestrix::platform
