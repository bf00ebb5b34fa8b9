#pragma once
// Stamps for the picture's tables: a table takes a new one whenever it may have changed, so that
// what a reader worked out under one stamp holds while the stamp stays. Stamps are unique in the
// process: a table never shows the stamp of another, nor one it showed before a change.
//
//   std::uint64_t stamp_ = new_stamp();   // made
//   stamp_ = new_stamp();                 // on every way in that can change the table
//
// Any thread.
#include <cstdint>

namespace vey_client::play::picture {

[[nodiscard]] std::uint64_t new_stamp();

}  // namespace vey_client::play::picture
