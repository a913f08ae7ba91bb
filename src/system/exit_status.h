#pragma once
// The exit-status text of a finished process, as every failure text that reports one writes it.
#include <cstdint>
#include <string>

namespace mykestrix::system {

// "exit code: 1" for codes that are not negative as signed 32-bit numbers; "exit code:
// 0xc0000005" (lower-case hex, no leading zeros) when bit 31 is set, as NTSTATUS values are read.
std::string exit_status_text(std::uint32_t code);

}  // namespace mykestrix::system
