// Named mutexes as lock files in the machine profile. flock belongs to the open file, so
// the kernel releases it when the owner closes it or dies, however it dies.
#include "platform/linux/named_mutex_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// The locked lock file.
struct NamedMutex::Held {
  explicit Held(int descriptor) : fd(descriptor) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { ::close(fd); }
  int fd;
};

NamedMutex::NamedMutex(std::unique_ptr<Held> held) : held_(std::move(held)) {}
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept = default;
NamedMutex::~NamedMutex() = default;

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
    if (err == EWOULDBLOCK) return NamedMutex(nullptr);
    return std::unexpected(SysError{ERROR_ACCESS_DENIED, "mutex " + path.string() + ": " + std::strerror(err)});
  }
  return NamedMutex(std::make_unique<NamedMutex::Held>(fd));
}

std::expected<NamedMutex, SysError> create_named_mutex(std::string_view name) {
  return create_named_mutex_in(machine_root(), name);
}

}  // namespace mykestrix::platform
