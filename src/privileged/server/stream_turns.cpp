#include "privileged/server/stream_turns.h"

#include <utility>

namespace mykestrix::privileged {

StreamTurns::Turn StreamTurns::draw() {
  std::lock_guard lock(mutex_);
  const std::uint64_t number = next_++;
  waiting_.insert(number);
  return Turn(*this, number);
}

StreamTurns::Turn::Turn(Turn&& other) noexcept : turns_(std::exchange(other.turns_, nullptr)), number_(other.number_) {}

StreamTurns::Turn::~Turn() {
  if (!turns_) return;
  {
    std::lock_guard lock(turns_->mutex_);
    turns_->waiting_.erase(number_);
  }
  turns_->changed_.notify_all();
}

bool StreamTurns::Turn::wait(const std::function<bool()>& given_up, std::chrono::milliseconds poll) {
  std::unique_lock lock(turns_->mutex_);
  while (*turns_->waiting_.begin() != number_) {
    if (given_up()) return false;
    turns_->changed_.wait_for(lock, poll);
  }
  return !given_up();
}

}  // namespace mykestrix::privileged
