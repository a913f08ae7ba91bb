// Which files Windows starts as programs: the same rule on every system.
#include <string>

#include "platform/runnable_files.h"

namespace mykestrix::platform {

bool has_program_extension(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension == ".exe" || extension == ".com";
}

}  // namespace mykestrix::platform
