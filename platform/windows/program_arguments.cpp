#include "platform/program_arguments.h"

#include "platform/windows/win32.h"

#include <shellapi.h>

#include "platform/windows/wide.h"

namespace mykestrix::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(windows::from_wide(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace mykestrix::platform
