#include "drivers/restore/file_hash.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "crypto/sha256.h"
#include "downloads/open_file.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

namespace mykestrix::drivers {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOCK = 65536;

PathCheckError io_error(const char* context, int code) {
  return PathCheckError::io_failure(context, ErrorSource::os(std::error_code(code, std::system_category())));
}

}  // namespace

std::expected<std::string, PathCheckError> hash_file_sha256(const std::string& path) {
  const fs::path native = platform::to_native(path);
  std::error_code ec;
  const auto status = fs::status(native, ec);
  if (ec || !fs::exists(status)) return std::unexpected(PathCheckError::file_missing(path));
  // Only a plain file is read. Windows refuses to open a folder as a file; here fopen would
  // succeed and the reads fail. A FIFO, a device or a socket could block this call (and the
  // thread every other command waits on) for ever, so those are refused the same way before
  // anything is opened.
  if (!fs::is_regular_file(status))
    return std::unexpected(PathCheckError::io_failure(
        "Failed to open file", ErrorSource::os(platform::sys_error(platform::ERROR_ACCESS_DENIED))));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(downloads::open_file(native, "rb"), &std::fclose);
  if (!file) return std::unexpected(io_error("Failed to open file", errno));
  crypto::Sha256 digest;
  std::vector<char> buffer(BLOCK);
  while (true) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got > 0) digest.update(std::string_view(buffer.data(), got));
    if (got < buffer.size()) {
      if (std::ferror(file.get())) return std::unexpected(io_error("Read error", errno));
      break;
    }
  }
  return digest.hex_digest();
}

}  // namespace mykestrix::drivers
