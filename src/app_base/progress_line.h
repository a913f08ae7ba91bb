#pragma once
// The start-up's progress lines, shared by the start-up, the set-up hook and the tray.
#include <string_view>

namespace mykestrix::app {

// "[MyKestrix] {text}" and a line feed on standard error, outside the log.
void progress_line(std::string_view text);

}  // namespace mykestrix::app
