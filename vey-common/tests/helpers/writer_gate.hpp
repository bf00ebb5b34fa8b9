#pragma once
// Holds the report writer inside its next report's creation until opened, so that a test can queue
// reports behind it or end a run while it is busy.
//
//   WriterGate gate;             // opened again when it goes
//   WriterGate::close();
//   …queue a report…
//   ASSERT_TRUE(WriterGate::wait_for_writer());
//   WriterGate::open();
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "vey-common/src/failure_report/probe.hpp"
#include "vey-common/src/panic_hook/reports.hpp"
#include "vey-common/src/thread/identity.hpp"

namespace vey_common::panic_hook::testing {

struct WriterGate {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool closed = false;
  static inline bool writer_waiting = false;

  static void probe(failure_report::Step step) noexcept {
    if (step != failure_report::Step::Created || thread::this_thread_name() != kReportWriterThread) return;
    std::unique_lock lock(mutex);
    writer_waiting = true;
    changed.notify_all();
    changed.wait(lock, [] { return !closed; });
  }
  static void close() {
    std::lock_guard lock(mutex);
    closed = true;
    writer_waiting = false;
    failure_report::set_probe(&probe);
  }
  // False when the writer did not reach the gate within 20 s.
  [[nodiscard]] static bool wait_for_writer() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [] { return writer_waiting; });
  }
  static void open() {
    {
      std::lock_guard lock(mutex);
      closed = false;
    }
    changed.notify_all();
  }
  ~WriterGate() {
    open();
    failure_report::set_probe(nullptr);
  }
};

}  // namespace vey_common::panic_hook::testing
