#include "downloads/open_file.h"

namespace mykestrix::downloads {

std::FILE* open_file(const std::filesystem::path& file, const char* mode) { return std::fopen(file.c_str(), mode); }

}  // namespace mykestrix::downloads
