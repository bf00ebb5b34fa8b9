/*
 * Holds one process-wide callback in an atomic, loaded once per step so that the pointer checked
 * for null is the one called.
 */
#include "vey-common/src/failure_report/probe.hpp"

#include <atomic>

namespace vey_common::failure_report {
namespace {
std::atomic<Probe> current_probe{nullptr};
}  // namespace

void set_probe(Probe probe) noexcept { current_probe.store(probe, std::memory_order_release); }

void probe(Step step) noexcept {
  if (const Probe p = current_probe.load(std::memory_order_acquire); p != nullptr) p(step);
}

}  // namespace vey_common::failure_report
