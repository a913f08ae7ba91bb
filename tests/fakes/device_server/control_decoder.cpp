#include "control_decoder.h"

#include <cstdio>

namespace fake_control {

namespace {

std::uint64_t be(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    v = (v << 8) | p[i];
  }
  return v;
}

std::string fmt(const char* format, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof(buf), format, args...);
  return buf;
}

std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += fmt(i ? " %02X" : "%02X", p[i]);
  }
  return out;
}

// Fixed lengths by type; 0 marks the types whose length depends on their content.
constexpr std::size_t FIXED[] = {14, 0, 32, 21, 2, 1, 1, 1, 2, 0, 2, 1, 0, 0, 3, 1, 0, 1, 2, 1, 1, 5};

}  // namespace

std::size_t control_decoder::message_length() const {
  const std::uint8_t* p = pending_.data();
  std::size_t have = pending_.size();
  if (!have) {
    return 0;
  }
  unsigned type = p[0];
  std::size_t need = 0;
  if (type >= sizeof(FIXED) / sizeof(FIXED[0])) {
    return 1;
  }
  if (FIXED[type]) {
    need = FIXED[type];
  } else if (type == 1) {  // TEXT: u32 length
    need = have < 5 ? SIZE_MAX : 5 + be(p + 1, 4);
  } else if (type == 9) {  // SET_CLIPBOARD: u64 sequence, paste byte, u32 length
    need = have < 14 ? SIZE_MAX : 14 + be(p + 10, 4);
  } else if (type == 12) {  // UHID_CREATE: 3 u16, name length byte, name, u16 descriptor size
    if (have < 8) {
      return 0;
    }
    std::size_t name_len = p[7];
    need = have < 10 + name_len ? SIZE_MAX : 10 + name_len + be(p + 8 + name_len, 2);
  } else if (type == 13) {  // UHID_INPUT: u16 id, u16 size
    need = have < 5 ? SIZE_MAX : 5 + be(p + 3, 2);
  } else if (type == 16) {  // START_APP: length byte
    need = have < 2 ? SIZE_MAX : 2 + p[1];
  }
  return need <= have ? need : 0;
}

std::string control_decoder::decode(std::size_t len) {
  const std::uint8_t* p = pending_.data();
  switch (p[0]) {
    case 0:
      return fmt("KEY action=%u keycode=%u repeat=%u meta=0x%X", p[1], unsigned(be(p + 2, 4)), unsigned(be(p + 6, 4)),
                 unsigned(be(p + 10, 4)));
    case 1:
      return "TEXT \"" + std::string(p + 5, p + len) + "\"";
    case 2:
      return fmt("TOUCH action=%u pointer=%lld x=%d y=%d size=%ux%u pressure=0x%04X action_button=%u buttons=%u", p[1],
                 static_cast<long long>(be(p + 2, 8)), int(std::int32_t(be(p + 10, 4))),
                 int(std::int32_t(be(p + 14, 4))), unsigned(be(p + 18, 2)), unsigned(be(p + 20, 2)),
                 unsigned(be(p + 22, 2)), unsigned(be(p + 24, 4)), unsigned(be(p + 28, 4)));
    case 3:
      return fmt("SCROLL x=%d y=%d size=%ux%u h=%d v=%d buttons=%u", int(std::int32_t(be(p + 1, 4))),
                 int(std::int32_t(be(p + 5, 4))), unsigned(be(p + 9, 2)), unsigned(be(p + 11, 2)),
                 int(std::int16_t(be(p + 13, 2))), int(std::int16_t(be(p + 15, 2))), unsigned(be(p + 17, 4)));
    case 4:
      return fmt("BACK_OR_SCREEN_ON action=%u", p[1]);
    case 5:
      return "EXPAND_NOTIFICATION_PANEL";
    case 6:
      return "EXPAND_SETTINGS_PANEL";
    case 7:
      return "COLLAPSE_PANELS";
    case 8:
      clipboard_requested_ = true;
      return fmt("GET_CLIPBOARD copy_key=%u", p[1]);
    case 9:
      return fmt("SET_CLIPBOARD sequence=%llu paste=%u ", static_cast<unsigned long long>(be(p + 1, 8)), p[9]) + "\"" +
             std::string(p + 14, p + len) + "\"";
    case 10:
      return fmt("DISPLAY_POWER on=%u", p[1]);
    case 11:
      return "ROTATE_DEVICE";
    case 12: {
      std::size_t name_len = p[7];
      return fmt("UHID_CREATE id=%u vendor=%04X product=%04X name=\"", unsigned(be(p + 1, 2)), unsigned(be(p + 3, 2)),
                 unsigned(be(p + 5, 2))) +
             std::string(p + 8, p + 8 + name_len) + "\" desc=" + hex_bytes(p + 10 + name_len, len - 10 - name_len);
    }
    case 13:
      return fmt("UHID_INPUT id=%u data=", unsigned(be(p + 1, 2))) + hex_bytes(p + 5, len - 5);
    case 14:
      return fmt("UHID_DESTROY id=%u", unsigned(be(p + 1, 2)));
    case 15:
      return "OPEN_HARD_KEYBOARD_SETTINGS";
    case 16:
      return "START_APP \"" + std::string(p + 2, p + len) + "\"";
    case 17:
      return "RESET_VIDEO";
    case 18:
      return fmt("CAMERA_SET_TORCH on=%u", p[1]);
    case 19:
      return "CAMERA_ZOOM_IN";
    case 20:
      return "CAMERA_ZOOM_OUT";
    case 21:
      return fmt("RESIZE_DISPLAY %ux%u", unsigned(be(p + 1, 2)), unsigned(be(p + 3, 2)));
    default:
      broken_ = true;
      return fmt("UNKNOWN type=%u", p[0]);
  }
}

std::vector<std::string> control_decoder::feed(const std::uint8_t* data, std::size_t len) {
  std::vector<std::string> lines;
  clipboard_requested_ = false;
  if (broken_) {
    return lines;
  }
  pending_.insert(pending_.end(), data, data + len);
  while (!broken_) {
    std::size_t n = message_length();
    if (!n) {
      break;
    }
    lines.push_back(decode(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return lines;
}

}  // namespace fake_control
