#pragma once
// Test seam: process-level tests end a writing process at each step of a report's life (an empty
// ".tmp", a written ".tmp", a rewrite before its rename) to check that the next start finishes
// what the crash left. Without a probe set, each step costs one atomic load.
#include <cstdint>

namespace vey_common::failure_report {

enum class Step : std::uint8_t {
  Created,   // the ".tmp" file exists, nothing written yet
  Written,   // the ".tmp" file is complete and closed, not yet published
  Replaced,  // a settled report's new content is under ".tmp", not yet renamed onto the report
};

using Probe = void (*)(Step step) noexcept;

// Called at every step from now on; null removes it.
void set_probe(Probe probe) noexcept;

void probe(Step step) noexcept;

}  // namespace vey_common::failure_report
