#include "adb/adb_parser.h"

#include <array>
#include <vector>

#include "util/log.h"

namespace kxmirror {

namespace {

constexpr std::array<std::string_view, 11> DEVICE_STATES = {
    "device", "unauthorized", "offline",     "bootloader", "host",     "recovery",
    "rescue", "sideload",     "authorizing", "connecting", "detached",
};

bool is_device_state(std::string_view token) {
  for (std::string_view state : DEVICE_STATES) {
    if (token == state) {
      return true;
    }
  }
  return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view remove_trailing_cr(std::string_view s) {
  while (!s.empty() && s.back() == '\r') {
    s.remove_suffix(1);
  }
  return s;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, lf));
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// Reads one device line from its end: tokens after the state are properties, the model among
// them; everything before the state is the serial (which may hold blanks).
std::optional<vl_adb_device> parse_device_line(std::string_view line) {
  std::optional<std::string> model;
  std::string_view rest = trim_trailing_blanks(line);
  while (!rest.empty()) {
    std::size_t sep = rest.find_last_of(" \t");
    std::string_view token = sep == std::string_view::npos ? rest : rest.substr(sep + 1);
    std::string_view before = sep == std::string_view::npos ? std::string_view{} : rest.substr(0, sep);
    if (token.starts_with("model:")) {
      model = std::string(token.substr(sizeof("model:") - 1));
    } else if (is_device_state(token)) {
      std::string_view serial = trim_trailing_blanks(before);
      if (serial.empty()) {
        return std::nullopt;
      }
      return vl_adb_device{std::string(serial), std::string(token), std::move(model), false};
    }
    rest = trim_trailing_blanks(before);
  }
  return std::nullopt;
}

// Columns are runs of characters separated by runs of spaces.
std::vector<std::string_view> split_columns(std::string_view line) {
  std::vector<std::string_view> cols;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') {
      ++i;
    }
    if (i == line.size()) {
      break;
    }
    std::size_t end = line.find(' ', i);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    cols.push_back(line.substr(i, end - i));
    i = end;
  }
  return cols;
}

std::string_view cut_at_blank(std::string_view s) {
  std::size_t pos = s.find_first_of(" \t");
  return pos == std::string_view::npos ? s : s.substr(0, pos);
}

}  // namespace

std::optional<vl_adb_device_list> vl_adb_parse_devices(std::string_view output) {
  std::vector<std::string_view> lines = split_lines(output);
  std::size_t i = 0;
  while (i < lines.size() && !lines[i].starts_with("List of devices attached")) {
    ++i;
  }
  if (i == lines.size()) {
    return std::nullopt;
  }
  vl_adb_device_list devices;
  for (++i; i < lines.size(); ++i) {
    std::string_view line = remove_trailing_cr(lines[i]);
    if (line.starts_with("*") || line.starts_with("adb server")) {
      continue;
    }
    if (std::optional<vl_adb_device> device = parse_device_line(line)) {
      devices.push_back(std::move(*device));
    }
  }
  return devices;
}

std::optional<std::string> vl_adb_parse_device_ip(std::string_view output) {
  constexpr std::size_t IFACE_COLUMN = 2;
  constexpr std::size_t ADDR_OFFSET = 6;
  for (std::string_view raw : split_lines(output)) {
    std::vector<std::string_view> cols = split_columns(remove_trailing_cr(raw));
    if (cols.size() <= IFACE_COLUMN + ADDR_OFFSET) {
      continue;
    }
    std::string iface(cut_at_blank(cols[IFACE_COLUMN]));
    std::string addr(cut_at_blank(cols[IFACE_COLUMN + ADDR_OFFSET]));
    if (iface.starts_with("wlan")) {
      return addr;
    }
    LOGD("Device ip lookup: ignoring %s (%s)", addr.c_str(), iface.c_str());
  }
  return std::nullopt;
}

}  // namespace kxmirror
