// On Windows there is no machine profile: the library is the real machine's and reads no
// settings. Only a test build (MYKESTRIX_HWMON_TEST_HOOK) reads them, from the folder that
// MYKESTRIX_HWMON_TEST_FOLDER names, to serve fixture reports and misbehave on purpose.
#include <cstdlib>

#include "platform/hwmon/config.h"

namespace mykestrix::hwmon {

std::filesystem::path profile_hwmon_folder() {
#ifdef MYKESTRIX_HWMON_TEST_HOOK
  const wchar_t* folder = _wgetenv(L"MYKESTRIX_HWMON_TEST_FOLDER");
  if (folder != nullptr && *folder != L'\0') return std::filesystem::path(folder);
#endif
  return {};
}

}  // namespace mykestrix::hwmon
