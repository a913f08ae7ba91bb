// Process entry of kxmirror on Windows: the command line is read as wide text, split by the
// system's rules and handed on as UTF-8 arguments.

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "main.h"
#include "sys/win/wide.h"
#include "sys/win/win32.h"
#include "util/log.h"

#include <shellapi.h>

namespace {

std::optional<std::vector<std::string>> utf8_arguments() {
  int argc = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!wargv) {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> args;
  try {
    args.emplace();
    for (int i = 0; i < argc; ++i) {
      std::optional<std::string> arg = kxmirror::vl_str_from_wchars(wargv[i]);
      if (!arg) {
        args.reset();
        break;
      }
      args->push_back(std::move(*arg));
    }
  } catch (const std::bad_alloc&) {
    args.reset();
  }
  LocalFree(wargv);
  return args;
}

}  // namespace

int main() {
  // Our output is UTF-8; the console shows it as such.
  SetConsoleOutputCP(CP_UTF8);
  std::optional<std::vector<std::string>> args = utf8_arguments();
  if (!args) {
    LOG_OOM();
    return 1;
  }
  std::vector<char*> argv;
  try {
    for (std::string& arg : *args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    LOG_OOM();
    return 1;
  }
  return kxmirror::main_vistrel(static_cast<int>(args->size()), argv.data());
}
