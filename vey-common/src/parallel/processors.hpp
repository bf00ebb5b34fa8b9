// The number of processors this process may run on: those of its CPU affinity mask (taskset, a
// container's cpuset), at least 1. std::thread::hardware_concurrency() counts every online
// processor instead, so a run pinned to two cores of an eight-core machine would start thread
// counts sized for eight, which then take turns on two.
#pragma once

namespace vey_common::parallel {

[[nodiscard]] unsigned usable_processors();

}  // namespace vey_common::parallel
