#pragma once
// Stamps for the picture's tables: a table takes a new one whenever it may have changed, so that
// what a reader worked out under one stamp holds while the stamp stays. Stamps are unique in the
// process: a table never shows the stamp of another, nor one it showed before a change. A copy or
// a move is a table of its own, so `Stamp` gives both sides of either a new one, and a table that
// holds one needs no special members of its own.
//
//   Stamp stamp_;          // a member: new when the table is made, copied or moved
//   stamp_.renew();        // on every way in that can change the table
//   stamp_.value()         // what a reader keeps to compare with later
//
// Any thread.
#include <cstdint>

namespace vey_client::play::picture {

[[nodiscard]] std::uint64_t new_stamp();

class Stamp {
 public:
  Stamp() = default;
  Stamp(const Stamp&) {}
  Stamp(Stamp&& other) noexcept { other.renew(); }
  Stamp& operator=(const Stamp&) {
    renew();
    return *this;
  }
  Stamp& operator=(Stamp&& other) noexcept {
    renew();
    other.renew();
    return *this;
  }
  ~Stamp() = default;

  void renew() { value_ = new_stamp(); }
  [[nodiscard]] std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = new_stamp();
};

}  // namespace vey_client::play::picture
