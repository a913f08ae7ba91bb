// On Windows there is no machine profile: the library is the real machine's and reads no
// settings. Only a test build (MYKESTRIX_HWMON_TEST_HOOK) reads them, from the folder that
// MYKESTRIX_HWMON_TEST_FOLDER names, to serve fixture reports and misbehave on purpose. The
// variable is read from the process's environment block, which a test may change while it runs.
#include <string>

#include "platform/hwmon/config.h"
#include "platform/windows/win32.h"

namespace mykestrix::hwmon {

std::filesystem::path profile_hwmon_folder() {
#ifdef MYKESTRIX_HWMON_TEST_HOOK
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetEnvironmentVariableW(L"MYKESTRIX_HWMON_TEST_FOLDER", folder.data(),
                                                   static_cast<DWORD>(folder.size()));
    if (length == 0) return {};
    if (length < folder.size()) {
      folder.resize(length);
      return std::filesystem::path(folder);
    }
    folder.resize(length);
  }
#else
  return {};
#endif
}

}  // namespace mykestrix::hwmon
