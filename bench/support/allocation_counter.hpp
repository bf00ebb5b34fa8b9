#pragma once
// Every heap allocation of the program, counted by replaced global allocation functions; a
// benchmark reads it before and after its loop to show how many allocations the loop makes.
// A program that includes this links the target vey_bench_allocation_counter.
#include <atomic>
#include <cstdint>

extern std::atomic<std::uint64_t> allocations;
