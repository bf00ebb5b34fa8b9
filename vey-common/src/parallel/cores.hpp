// How many processors this process may run its threads on: the cores a pool or a set of helpers
// is sized by.
//
//     const unsigned workers = parallel::cores();   // 2 under `taskset -c 0,1` on an 8-core machine
//
// `std::thread::hardware_concurrency` counts the machine's online processors, which is more than a
// process pinned to a few of them (taskset, a container's cpuset) can use: sized by it, a pool on two
// of eight cores ran four threads a core, each waiting for the others' time slices.
#pragma once

namespace vey_common::parallel {

// The processors in the calling thread's affinity mask (the process's, unless a thread narrowed its
// own); the machine's count where the mask cannot be read. Never 0.
[[nodiscard]] unsigned cores() noexcept;

}  // namespace vey_common::parallel
