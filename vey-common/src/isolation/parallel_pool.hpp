// Builds the process's one global data-parallel pool, with every worker a process thread named
// "parallel-{i}" started through `spawn_for_process`, so a worker's whole main loop runs behind an
// isolation boundary and a panic inside a job is captured before it is carried to the waiting
// caller; `join_process_threads` stops and joins the workers.
#pragma once

#include "vey-common/src/isolation/spawn_error.hpp"

#include <cstddef>
#include <expected>

namespace vey_common::isolation {

// `threads` 0 means one worker per core the process may run on. A second build is refused with
// `SecondParallelPool` (name "parallel") and leaves the first pool as it was.
[[nodiscard]] std::expected<void, SpawnError> build_parallel_pool(std::size_t threads);

}  // namespace vey_common::isolation
