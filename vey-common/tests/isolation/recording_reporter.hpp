// Test support: records every caught panic the boundaries report, and starts each test with an
// empty capture queue.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "vey-common/src/isolation/capture.hpp"
#include "vey-common/src/isolation/panic_hook.hpp"

namespace vey_common::isolation::testing {

class ReportedPanics : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto lock = isolation::lock_captures()) {
      (*lock)->clear();
    }
    std::lock_guard guard(mutex());
    reports().clear();
    isolation::set_reporters(&record, nullptr);
  }
  void TearDown() override { isolation::set_reporters(nullptr, nullptr); }

  static std::vector<Panicked> reported() {
    std::lock_guard guard(mutex());
    return reports();
  }

  static std::vector<std::string> reported_messages() {
    std::vector<std::string> messages;
    for (const Panicked& p : reported()) {
      messages.push_back(p.message);
    }
    return messages;
  }

  // The locations of the captures still waiting in the queue, oldest first.
  static std::vector<std::string> queued_locations() {
    std::vector<std::string> locations;
    if (auto lock = isolation::lock_captures()) {
      for (const PanicCapture& c : **lock) {
        locations.push_back(c.location);
      }
    }
    return locations;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<Panicked>& reports() {
    static std::vector<Panicked> r;
    return r;
  }
  static void record(const Panicked& panicked) noexcept {
    std::lock_guard guard(mutex());
    reports().push_back(panicked);
  }
};

// "file:line:column", the form every capture location takes.
inline std::string location_of(const std::source_location& where) {
  return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" +
         std::to_string(where.column());
}

}  // namespace vey_common::isolation::testing
