// The fresh process of the COM security cases (COM security is set once per process, so each
// case needs a process of its own):
//   host-first    sets the process's COM security itself, as a host program would, then
//                 initialises COM through the facility and queries WMI;
//   facility-first initialises COM through the facility, then tries to set the security
//                 itself, which must come too late; exits 3 when the system accepted it.
// Writes "ok" on success, else what failed, and exits 0 or 1.
#include "platform/windows/win32.h"

#include <cstdio>
#include <string>

#include "platform/wmi.h"

namespace {

using namespace mykestrix::platform::wmi;

bool query_works() {
  auto connection = Connection::connect("ROOT\\CIMV2");
  if (!connection) {
    std::printf("connect: %s\n", connection.error().to_string().c_str());
    return false;
  }
  auto rows = connection->exec_query("SELECT Name FROM Win32_ComputerSystem");
  if (!rows) {
    std::printf("query: %s\n", rows.error().to_string().c_str());
    return false;
  }
  auto row = rows->next();
  if (!row || !*row) {
    std::printf("next: %s\n", row ? "no row" : row.error().to_string().c_str());
    return false;
  }
  return true;
}

HRESULT set_security() {
  return ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IDENTIFY,
                                nullptr, EOAC_NONE, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"host-first") {
    if (HRESULT hr = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED); FAILED(hr)) return 1;
    if (HRESULT hr = set_security(); FAILED(hr)) {
      std::printf("host security: 0x%08lX\n", static_cast<unsigned long>(hr));
      return 1;
    }
    if (auto com = initialize_com(); !com) {
      std::printf("initialize_com: %s\n", com.error().to_string().c_str());
      return 1;
    }
  } else if (mode == L"facility-first") {
    if (auto com = initialize_com(); !com) {
      std::printf("initialize_com: %s\n", com.error().to_string().c_str());
      return 1;
    }
    const HRESULT hr = set_security();
    if (hr != RPC_E_TOO_LATE) {
      std::printf("host security after the facility: 0x%08lX\n", static_cast<unsigned long>(hr));
      return hr == S_OK ? 3 : 1;
    }
  } else {
    return 2;
  }
  if (!query_works()) return 1;
  std::printf("ok\n");
  return 0;
}
