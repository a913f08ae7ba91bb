#include "hid_item_parser.h"

namespace hidtest {

std::uint32_t descriptor::input_bits() const {
  std::uint32_t n = 0;
  for (const field& f : fields) {
    n += f.kind == field::input ? f.bits() : 0;
  }
  return n;
}

std::uint32_t descriptor::output_bits() const {
  std::uint32_t n = 0;
  for (const field& f : fields) {
    n += f.kind == field::output ? f.bits() : 0;
  }
  return n;
}

std::optional<descriptor> parse(const std::uint8_t* bytes, std::size_t size, std::string* error) {
  descriptor d;
  // Global state.
  std::uint32_t page = 0, report_size = 0, report_count = 0;
  std::int32_t lmin = 0, lmax = 0;
  // Local state, cleared after each main item.
  std::vector<std::uint32_t> usages;
  std::uint32_t umin = 0, umax = 0;
  int depth = 0;
  std::size_t i = 0;
  while (i < size) {
    std::uint8_t prefix = bytes[i++];
    if (prefix == 0xFE) {
      *error = "long item";
      return std::nullopt;
    }
    std::size_t n = prefix & 3;
    if (n == 3) {
      n = 4;
    }
    if (i + n > size) {
      *error = "item cut short at byte " + std::to_string(i - 1);
      return std::nullopt;
    }
    std::uint32_t u = 0;
    for (std::size_t k = 0; k < n; ++k) {
      u |= std::uint32_t{bytes[i + k]} << (8 * k);
    }
    // Signed reading for the logical extents.
    std::int32_t s = static_cast<std::int32_t>(u);
    if (n == 1) {
      s = static_cast<std::int8_t>(u);
    } else if (n == 2) {
      s = static_cast<std::int16_t>(u);
    }
    i += n;
    unsigned type = (prefix >> 2) & 3;
    unsigned tag = prefix >> 4;
    if (type == 0) {  // main
      if (tag == 0x8 || tag == 0x9 || tag == 0xB) {
        field f{tag == 0x8   ? field::input
                : tag == 0x9 ? field::output
                             : field::feature,
                page,
                usages,
                umin,
                umax,
                lmin,
                lmax,
                report_size,
                report_count,
                u};
        d.fields.push_back(f);
      } else if (tag == 0xA) {
        if (depth == 0) {
          d.application_page = page;
          d.application_usage = usages.empty() ? 0 : usages.front();
        }
        d.collections.push_back(u);
        ++depth;
      } else if (tag == 0xC) {
        if (--depth < 0) {
          *error = "end collection without a collection";
          return std::nullopt;
        }
      }
      usages.clear();
      umin = umax = 0;
    } else if (type == 1) {  // global
      switch (tag) {
        case 0x0:
          page = u;
          break;
        case 0x1:
          lmin = s;
          break;
        // A logical maximum is unsigned when the minimum is not negative (65535 in 4 bytes).
        case 0x2:
          lmax = lmin >= 0 ? static_cast<std::int32_t>(u) : s;
          break;
        case 0x7:
          report_size = u;
          break;
        case 0x9:
          report_count = u;
          break;
        default:
          break;
      }
    } else if (type == 2) {  // local
      switch (tag) {
        case 0x0:
          usages.push_back(u);
          break;
        case 0x1:
          umin = u;
          break;
        case 0x2:
          umax = u;
          break;
        default:
          break;
      }
    } else {
      *error = "reserved item type";
      return std::nullopt;
    }
  }
  if (depth != 0) {
    *error = "unclosed collection";
    return std::nullopt;
  }
  return d;
}

}  // namespace hidtest
