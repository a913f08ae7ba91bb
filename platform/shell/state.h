#pragma once
// The registry of managed states: long-lived values registered once by type and handed to
// commands by type. Registering a type that is already managed keeps the existing value
// and discards the new one. Thread-safe.
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace mykestrix::shell {

class StateRegistry {
 public:
  // True when `value` was registered; false when a state of type T already existed (the
  // new value is then released here, outside the registry's lock).
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::shared_ptr<void> erased = std::move(value);
    {
      std::lock_guard lock(mutex_);
      auto [it, inserted] = states_.try_emplace(std::type_index(typeid(T)), erased);
      if (inserted) return true;
    }
    return false;  // `erased` dies here, after the lock is released
  }

  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // Releases every state, in reverse registration order is not promised; callers that
  // need an order release states themselves first.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

// The error text when a command asks for a state that was never managed.
std::string state_not_managed_text(std::string_view type_name, std::string_view key, std::string_view command);

}  // namespace mykestrix::shell
