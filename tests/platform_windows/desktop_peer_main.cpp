// The second process of the clipboard cases, which also carries the icons of the icon cases
// (desktop_peer.rc):
//   clipboard-read                   writes the clipboard's text to standard output as UTF-8;
//   clipboard-write HEX              puts the text whose UTF-8 bytes HEX spells on the clipboard;
//   clipboard-hold READY RELEASE     keeps the clipboard open from setting the event READY
//                                    until the event RELEASE is set (30 s at most).
// Each exits 0, or 1 with the failure on standard error.
#include "platform/windows/win32.h"

#include <cstdio>
#include <string>

#include "platform/windows/clipboard_windows.h"

namespace {

std::string from_hex(const std::wstring& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.begin() + static_cast<std::ptrdiff_t>(i),
                                                   hex.begin() + static_cast<std::ptrdiff_t>(i) + 2),
                                       nullptr, 16));
  return out;
}

// The bytes as they are: the C runtime's text mode would change line ends.
bool write_out(const std::string& bytes) {
  DWORD written = 0;
  return bytes.empty() || (::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(),
                                       static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                           written == bytes.size());
}

int fail(const std::string& why) {
  std::fprintf(stderr, "desktop peer: %s\n", why.c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"clipboard-read" && argc == 2) {
    auto text = mykestrix::platform::windows::make_clipboard()->text();
    if (!text) return fail(text.error().display());
    return write_out(*text) ? 0 : fail("cannot write the text");
  }
  if (mode == L"clipboard-write" && argc == 3) {
    auto set = mykestrix::platform::windows::make_clipboard()->set_text(from_hex(argv[2]));
    return set ? 0 : fail(set.error().display());
  }
  if (mode == L"clipboard-hold" && argc == 4) {
    HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (ready == nullptr || release == nullptr) return fail("cannot open the events");
    if (!::OpenClipboard(nullptr)) return fail("cannot open the clipboard");
    ::SetEvent(ready);
    ::WaitForSingleObject(release, 30000);
    ::CloseClipboard();
    return 0;
  }
  return fail("unknown mode");
}
