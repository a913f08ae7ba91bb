#pragma once
// Session secrets of the privileged helper link: the random pipe-name part and token of
// each start, and the comparison both programs use to check a token.
#include <string>
#include <string_view>

namespace mykestrix::privileged {

// A random version-4 UUID, 36 lower-case characters with hyphens, from the system's
// cryptographic generator.
std::string random_uuid_v4();

// Compares two secrets in time that depends only on their lengths, never on where they
// first differ, so a peer that guesses tokens learns nothing from how fast it is refused.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace mykestrix::privileged
