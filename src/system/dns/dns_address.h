#pragma once
// The one address rule of the DNS changes, shared by the application and the helper: only a
// text that is a whole IP address, written in full, may go into the helper's set script.
#include <string_view>

namespace mykestrix::system {

// True for dotted-decimal IPv4 (four numbers 0-255, no leading zero) or an IPv6 text form
// (eight groups of one to four hex digits, or fewer with one "::", optionally ending in a
// dotted-decimal IPv4 address). Nothing else is allowed in the text: no white space, zone
// index, brackets or prefix length.
bool is_dns_address(std::string_view text);

}  // namespace mykestrix::system
