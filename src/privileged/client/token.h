#pragma once
// Session secrets of the privileged helper link: the random pipe-name part and token of
// each start.
#include <string>

namespace mykestrix::privileged {

// A random version-4 UUID, 36 lower-case characters with hyphens, from the system's
// cryptographic generator.
std::string random_uuid_v4();

}  // namespace mykestrix::privileged
