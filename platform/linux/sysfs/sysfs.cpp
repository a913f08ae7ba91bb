#include "platform/linux/sysfs/sysfs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

namespace mykestrix::sysfs {

std::filesystem::path SysRoot::at(std::string_view machine_path) const {
  while (!machine_path.empty() && machine_path.front() == '/') machine_path.remove_prefix(1);
  return root_ / std::filesystem::path(machine_path);
}

std::optional<std::string> SysRoot::read(std::string_view machine_path) const {
  std::ifstream in(at(machine_path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::optional<std::string> SysRoot::text(std::string_view machine_path) const {
  auto all = read(machine_path);
  if (!all) return std::nullopt;
  const auto first = all->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const auto last = all->find_last_not_of(" \t\r\n");
  return all->substr(first, last - first + 1);
}

std::optional<long long> SysRoot::number(std::string_view machine_path) const {
  auto t = text(machine_path);
  if (!t) return std::nullopt;
  std::string_view word = *t;
  if (auto end = word.find_first_of(" \t\r\n"); end != std::string_view::npos) word = word.substr(0, end);
  long long value = 0;
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc{} || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

std::vector<std::string> SysRoot::entries(std::string_view machine_path) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(at(machine_path), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path SysRoot::resolved(std::string_view machine_path) const {
  std::error_code ec;
  auto real = std::filesystem::canonical(at(machine_path), ec);
  return ec ? std::filesystem::path{} : real;
}

std::optional<long long> to_integer(std::string_view word) {
  long long value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const auto start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    const auto end = line.find_first_of(" \t", start);
    words.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    pos = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

std::vector<int> parse_cpu_list(std::string_view text) {
  std::vector<int> cpus;
  while (!text.empty()) {
    const auto comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    if (part.empty()) continue;
    const auto dash = part.find('-');
    auto first = to_integer(part.substr(0, dash));
    auto last = dash == std::string_view::npos ? first : to_integer(part.substr(dash + 1));
    if (!first || !last || *first < 0 || *last < *first || *last - *first > 4096) continue;
    for (long long c = *first; c <= *last; ++c) cpus.push_back(static_cast<int>(c));
  }
  return cpus;
}

}  // namespace mykestrix::sysfs
