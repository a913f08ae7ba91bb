#include <string>

#include "downloads/open_file.h"

namespace mykestrix::downloads {

std::FILE* open_file(const std::filesystem::path& file, const char* mode) {
  // The modes are ASCII ("rb", "ab", …).
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file.c_str(), wide_mode.c_str());
}

}  // namespace mykestrix::downloads
