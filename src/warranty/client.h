#pragma once
// The warranty lookup: the machine's serial number sent to the maker's warranty service, the
// reply answered as compact JSON text (the pages read it). This client has its own three
// failure texts. Log records use the target "mykestrix_lib::warranty::client".
#include <expected>
#include <string>
#include <string_view>

namespace mykestrix::warranty {

inline constexpr std::string_view LOG_TARGET = "mykestrix_lib::warranty::client";

enum class WarrantyError { InvalidSerial, ServiceUnavailable, InvalidResponse };

std::string_view to_text(WarrantyError error);

// 1 to 64 bytes, each an ASCII letter or digit, "_" or "-"; taken as it is (no trimming).
bool is_valid_serial(std::string_view serial);

std::expected<std::string, WarrantyError> lookup_warranty(std::string_view serial);

}  // namespace mykestrix::warranty
