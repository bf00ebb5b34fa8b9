#pragma once
// A value lent to one user at a time, on one thread. Several parts of a frame take turns with one
// book (the scene's apply, then a pass while it records); a second borrow while the first is out
// is a fault in the caller's order, not a state to recover from, so it panics.
//
//   BorrowCell<Ledger> cell(Ledger{});
//   {
//     auto ledger = cell.borrow();   // exclusive until `ledger` goes out of scope
//     ledger->apply(…);
//   }
//   cell.read().stepped();           // a look without a borrow; panics while one is out
//
// Not thread-safe: the flag is a plain bool. The cell must not move while a borrow is out.
#include <utility>

#include "vey-common/src/isolation/panic.hpp"

namespace vey_common::sync {

template <class T>
class BorrowCell {
 public:
  class Borrow {
   public:
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { cell_->borrowed_ = false; }

    [[nodiscard]] T& operator*() const { return cell_->value_; }
    [[nodiscard]] T* operator->() const { return &cell_->value_; }

   private:
    friend class BorrowCell;
    explicit Borrow(BorrowCell& cell) : cell_(&cell) { cell_->borrowed_ = true; }
    BorrowCell* cell_;
  };

  explicit BorrowCell(T value) : value_(std::move(value)) {}
  BorrowCell(BorrowCell&& other) noexcept : value_(std::move(other.value_)) {}
  BorrowCell& operator=(BorrowCell&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
  }

  // Panics when the value is already lent.
  [[nodiscard]] Borrow borrow() {
    if (borrowed_) isolation::panic(kTwice);
    return Borrow(*this);
  }
  // The value for reading; panics while it is lent.
  [[nodiscard]] const T& read() const {
    if (borrowed_) isolation::panic(kTwice);
    return value_;
  }
  [[nodiscard]] bool borrowed() const { return borrowed_; }

  static constexpr char kTwice[] = "a borrow cell was borrowed while already lent";

 private:
  T value_;
  bool borrowed_ = false;
};

}  // namespace vey_common::sync
