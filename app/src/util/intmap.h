#pragma once
// Small static maps from integer keys to values, searched linearly.

#include <cstddef>
#include <cstdint>

namespace kxmirror {

template <typename V>
struct vl_intmap_entry {
  std::int64_t key;
  V value;
};

// The first entry with the key, or nullptr.
template <typename V, std::size_t N>
const vl_intmap_entry<V>* vl_intmap_find_entry(const vl_intmap_entry<V> (&entries)[N], std::int64_t key) {
  for (const vl_intmap_entry<V>& entry : entries) {
    if (entry.key == key) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace kxmirror
