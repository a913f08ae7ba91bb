// The child of the command-line cases. It writes, to the file named by KXMIRROR_ARGV_OUT, one
// line per argument after the program name as each of Windows' two splitters read it:
//   crt HEX     from the C runtime's own argv (wmain's);
//   split HEX   from CommandLineToArgvW over GetCommandLineW;
// HEX being the argument's UTF-16 code units, four hexadecimal digits each.
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include <windows.h>
#include <shellapi.h>

namespace {

void write_arg(std::FILE* out, const char* kind, const wchar_t* arg) {
  std::fprintf(out, "%s ", kind);
  for (const wchar_t* p = arg; *p; ++p) {
    std::fprintf(out, "%04x", static_cast<unsigned>(*p));
  }
  std::fprintf(out, "\n");
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  const wchar_t* path = _wgetenv(L"KXMIRROR_ARGV_OUT");
  if (!path) {
    return 2;
  }
  std::FILE* out = _wfopen(path, L"wb");
  if (!out) {
    return 3;
  }
  for (int i = 1; i < argc; ++i) {
    write_arg(out, "crt", argv[i]);
  }
  int count = 0;
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!split) {
    std::fclose(out);
    return 4;
  }
  for (int i = 1; i < count; ++i) {
    write_arg(out, "split", split[i]);
  }
  LocalFree(split);
  return std::fclose(out) == 0 ? 0 : 5;
}
