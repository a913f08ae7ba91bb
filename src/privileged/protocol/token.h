#pragma once
// The check of a request's token, in the protocol both programs share.
#include <string_view>

namespace mykestrix::privileged {

// Compares two secrets in time that depends only on their lengths, never on where they
// first differ, so a peer that guesses tokens learns nothing from how fast it is refused.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace mykestrix::privileged
