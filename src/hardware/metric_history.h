#pragma once
// A history of readings that keeps the newest METRIC_HISTORY_CAPACITY entries: pushing onto a
// full history drops its oldest entry. Storage for the whole capacity is taken up front so a
// statistics build never reallocates.
#include <cstddef>
#include <vector>

namespace mykestrix::hardware {

inline constexpr std::size_t METRIC_HISTORY_CAPACITY = 600;

template <typename T>
class BoundedHistory {
 public:
  BoundedHistory() { items_.reserve(METRIC_HISTORY_CAPACITY); }

  void push(const T& item) {
    if (items_.size() < METRIC_HISTORY_CAPACITY) {
      items_.push_back(item);
      return;
    }
    items_[head_] = item;  // overwrite the oldest
    head_ = (head_ + 1) % METRIC_HISTORY_CAPACITY;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // i = 0 is the oldest entry.
  const T& operator[](std::size_t i) const { return items_[(head_ + i) % items_.size()]; }
  const T& latest() const { return (*this)[items_.size() - 1]; }

  template <typename Fn>
  void for_each(Fn&& fn) const {
    for (std::size_t i = 0; i < items_.size(); ++i) fn((*this)[i]);
  }

 private:
  std::vector<T> items_;
  std::size_t head_ = 0;  // index of the oldest entry once full
};

}  // namespace mykestrix::hardware
