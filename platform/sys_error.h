#pragma once
// A failure of a platform facility, carried as the Windows error code the callers test
// for, with the system's message text.
#include <cstdint>
#include <string>

namespace mykestrix::platform {

// Windows error codes that portable code tests for.
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_BROKEN_PIPE = 109;
inline constexpr std::uint32_t ERROR_SEM_TIMEOUT = 121;
inline constexpr std::uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr std::uint32_t ERROR_PROC_NOT_FOUND = 127;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_PIPE_BUSY = 231;
inline constexpr std::uint32_t ERROR_NO_DATA = 232;
inline constexpr std::uint32_t ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
inline constexpr std::uint32_t ERROR_OPERATION_ABORTED = 995;
inline constexpr std::uint32_t ERROR_PIPE_CONNECTED = 535;
inline constexpr std::uint32_t ERROR_CANCELLED = 1223;
inline constexpr std::uint32_t ERROR_TIMEOUT = 1460;

struct SysError {
  std::uint32_t code = 0;
  std::string message;  // the system's text, e.g. "All pipe instances are busy."

  // "{message} (os error {code})", the form error replies use.
  std::string display() const { return message + " (os error " + std::to_string(code) + ")"; }
};

// The system's message for a Windows error code (the codes above; others get a generic text).
std::string system_message(std::uint32_t code);

inline SysError sys_error(std::uint32_t code) { return SysError{code, system_message(code)}; }

}  // namespace mykestrix::platform
