// The child of the command-line cases. It writes, to the file named by KXMIRROR_ARGV_OUT, one
// line per argument after the program name as each of Windows' two splitters read it:
//   crt HEX     from the C runtime's own argv (wmain's);
//   split HEX   from CommandLineToArgvW over GetCommandLineW;
// HEX being the argument's UTF-16 code units, four hexadecimal digits each. Without that
// variable the lines go to standard output. The process cases also set:
//   KXMIRROR_ARGV_HANDLE=N   first writes "open" or "closed": whether N is a handle of this process;
//   KXMIRROR_ARGV_SLEEP=1    then sleeps 60 s (to be terminated);
//   KXMIRROR_ARGV_EXIT=N     then exits with N.
#include <cstdint>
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
  std::FILE* out = path ? _wfopen(path, L"wb") : stdout;
  if (!out) {
    return 3;
  }
  if (const wchar_t* handle = _wgetenv(L"KXMIRROR_ARGV_HANDLE")) {
    DWORD flags = 0;
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(handle, nullptr, 10)));
    std::fprintf(out, "%s\n", GetHandleInformation(h, &flags) ? "open" : "closed");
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
  if (std::fflush(out) != 0) {
    return 5;
  }
  if (_wgetenv(L"KXMIRROR_ARGV_SLEEP")) {
    Sleep(60000);
  }
  const wchar_t* code = _wgetenv(L"KXMIRROR_ARGV_EXIT");
  if (path) {
    std::fclose(out);
  }
  return code ? static_cast<int>(std::wcstol(code, nullptr, 10)) : 0;
}
