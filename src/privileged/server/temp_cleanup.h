#pragma once
// Emptying the user's TEMP folder, done by the helper itself: every entry inside TEMP is
// removed, a link as the link alone (its target stays whole), a folder with its content;
// entries that cannot be removed are left, as a forced cleanup that ignores errors leaves them.
// TEMP itself stays. An empty or relative TEMP, a drive root or the user's profile folder is
// refused, so a broken variable cannot make an elevated cleanup empty a whole drive.
#include <expected>
#include <string>

namespace mykestrix::privileged {

// "Temp files cleared" once TEMP was walked.
std::expected<std::string, std::string> clear_temp_folder();

}  // namespace mykestrix::privileged
