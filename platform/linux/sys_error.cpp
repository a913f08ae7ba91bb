#include "platform/sys_error.h"

#include <cerrno>
#include <cstring>

#include "platform/linux/sys_error_linux.h"

namespace mykestrix::platform {

namespace {
// Codes of Windows errors that have no named constant in the portable header.
constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
constexpr std::uint32_t ERROR_DISK_FULL = 112;
constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr std::uint32_t ERROR_BUSY = 170;
constexpr std::uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr std::uint32_t ERROR_DIRECTORY = 267;
}  // namespace

std::string system_message(std::uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_INVALID_HANDLE:
      return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE:
      return "The pipe has been ended.";
    case ERROR_SEM_TIMEOUT:
      return "The semaphore timeout period has expired.";
    case ERROR_MOD_NOT_FOUND:
      return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
      return "The specified procedure could not be found.";
    case ERROR_ALREADY_EXISTS:
      return "Cannot create a file when that file already exists.";
    case ERROR_PIPE_BUSY:
      return "All pipe instances are busy.";
    case ERROR_NO_DATA:
      return "The pipe is being closed.";
    case ERROR_PIPE_NOT_CONNECTED:
      return "No process is on the other end of the pipe.";
    case ERROR_MORE_DATA:
      return "More data is available.";
    case ERROR_PIPE_CONNECTED:
      return "There is a process on other end of the pipe.";
    case ERROR_OPERATION_ABORTED:
      return "The I/O operation has been aborted because of either a thread exit or an application request.";
    case ERROR_CANCELLED:
      return "The operation was canceled by the user.";
    case ERROR_GEN_FAILURE:
      return "A device attached to the system is not functioning.";
    case ERROR_DISK_FULL:
      return "There is not enough space on the disk.";
    case ERROR_DIR_NOT_EMPTY:
      return "The directory is not empty.";
    case ERROR_BUSY:
      return "The requested resource is in use.";
    case ERROR_FILENAME_EXCED_RANGE:
      return "The filename or extension is too long.";
    case ERROR_DIRECTORY:
      return "The directory name is invalid.";
    case ERROR_TIMEOUT:
      return "This operation returned because the timeout period expired.";
    default:
      return "Unknown error " + std::to_string(code) + ".";
  }
}

std::uint32_t windows_code_from_errno(int err) {
  switch (err) {
    case ENOENT:
    case ESRCH:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ECONNRESET:
    case ENOTCONN:
      return ERROR_PIPE_NOT_CONNECTED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
      return ERROR_BUSY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EISDIR:
      return ERROR_DIRECTORY;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case ECANCELED:
      return ERROR_OPERATION_ABORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

SysError sys_error_from_errno(int err) {
  std::uint32_t code = windows_code_from_errno(err);
  // ERROR_GEN_FAILURE covers many errno values: keep the Linux text so the cause shows.
  if (code == ERROR_GEN_FAILURE) return SysError{code, system_message(code) + " (" + std::strerror(err) + ")"};
  return SysError{code, system_message(code)};
}

}  // namespace mykestrix::platform
