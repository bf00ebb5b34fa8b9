// FIXME: a stand-in until the shared backtrace type of the error vocabulary lands; replace it
// with that type and delete this file.
#pragma once

#include <string>
#include <vector>

namespace vey_common::isolation::internal {

// Raw return addresses taken at the raise point; turned into text only when a report needs it.
struct Backtrace {
  static Backtrace capture();
  [[nodiscard]] std::string text() const;

  std::vector<void*> frames;
};

}  // namespace vey_common::isolation::internal
