// A first-in first-out queue in one ring of slots that doubles when it is full and never shrinks,
// so a queue that has reached its working size moves values without touching the heap (a deque
// takes and frees a block every few values). The channels keep their values in it, the transport
// its log of sent datagrams.
//
//     Ring<int> ring;
//     ring.push_back(1);
//     ring.push_back(2);
//     int first = std::move(ring.front());   // 1
//     ring.pop_front();
#pragma once

#include <cassert>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vey_common::runtime {

template <class T>
class Ring {
 public:
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  // The slots held: what the ring grew to.
  [[nodiscard]] std::size_t capacity() const noexcept { return slots_.size(); }

  void push_back(T value) {
    if (size_ == slots_.size()) grow();
    slots_[(head_ + size_) % slots_.size()].emplace(std::move(value));
    ++size_;
  }
  [[nodiscard]] T& front() {
    assert(size_ > 0);
    return *slots_[head_];
  }
  // The value `i` places from the front.
  [[nodiscard]] T& operator[](std::size_t i) {
    assert(i < size_);
    return *slots_[(head_ + i) % slots_.size()];
  }
  [[nodiscard]] const T& operator[](std::size_t i) const {
    assert(i < size_);
    return *slots_[(head_ + i) % slots_.size()];
  }
  void pop_front() {
    assert(size_ > 0);
    slots_[head_].reset();
    head_ = (head_ + 1) % slots_.size();
    --size_;
  }

 private:
  void grow() {
    std::vector<std::optional<T>> slots(slots_.empty() ? 8 : slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) slots[i].emplace(std::move(*slots_[(head_ + i) % slots_.size()]));
    slots_ = std::move(slots);
    head_ = 0;
  }

  std::vector<std::optional<T>> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace vey_common::runtime
