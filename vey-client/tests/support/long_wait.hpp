#pragma once
// How long a test waits for what must happen: only a hang takes this long, however loaded the machine.
#include <chrono>

namespace vey_client::testing {

inline constexpr std::chrono::seconds kLongWait{20};

}  // namespace vey_client::testing
