#pragma once
// Settings of the outside services (addresses, keys): compiled into the program from
// config/services.env. A machine profile may override each one (platform/machine.h), which
// is how tests point the clients at a local server.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mykestrix::net {

// The setting's value: the profile's override, else the compiled-in value, else empty.
std::string service_setting(std::string_view key);

// A PEM file of the certificate authorities to trust in place of the system's ("CA_FILE"), if any.
std::optional<std::string> trusted_ca_file();

namespace detail {
const std::vector<std::pair<std::string_view, std::string_view>>& compiled_service_settings();
}

}  // namespace mykestrix::net
