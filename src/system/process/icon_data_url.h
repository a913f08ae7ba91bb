#pragma once
// Executables' icons as PNG data URLs, made once per executable for the life of the program.
#include <optional>
#include <string>
#include <string_view>

namespace mykestrix::system {

// "data:image/png;base64,…" of the small icon (else the large one); nothing when the file
// has none or it cannot be encoded, which is not remembered, so the next call tries again.
std::optional<std::string> extract_icon_data_url(std::string_view exe_path);

}  // namespace mykestrix::system
