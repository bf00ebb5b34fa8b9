/*
 * Checks a mutex that remembers when an exception unwound through its guard. Poisoning does not
 * lock anyone out: later guards still reach the data and only say that it was poisoned, until the
 * mark is cleared. Another case checks that timed attempts give up while a different thread holds
 * the lock.
 */
#include "vey-common/src/isolation/poison.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "vey-common/src/isolation/isolate.hpp"
#include "vey-common/src/isolation/panic.hpp"

namespace vey_common::isolation {
namespace {

struct Counter {
  int value = 0;
};

// Takes the lock inside a destructor that runs while another exception unwinds: that unwinding
// began before the lock, so it does not poison.
struct LocksWhileUnwinding {
  PoisonMutex<Counter>& mutex;
  ~LocksWhileUnwinding() {
    auto guard = mutex.lock();
    guard->value = 5;
  }
};

struct HowTheGuardEnds {
  const char* name;
  // A plain function pointer, so the entries in the table cannot capture anything and receive the
  // mutex as an argument.
  void (*use)(PoisonMutex<Counter>&);
  bool poisons;
};

const HowTheGuardEnds kEndings[] = {
    {"released normally", [](PoisonMutex<Counter>& m) { m.lock()->value = 1; }, false},
    {"a panic unwinds through it",
     [](PoisonMutex<Counter>& m) {
       // The guard lives inside the boundary, so the panic destroys it before isolate catches.
       static_cast<void>(isolate([&] {
         auto guard = m.lock();
         guard->value = 2;
         panic("while holding");
       }));
     },
     true},
    {"a foreign exception unwinds through it",
     [](PoisonMutex<Counter>& m) {
       try {
         auto guard = m.lock();
         throw std::runtime_error("while holding");
       } catch (const std::runtime_error&) {
       }
     },
     true},
    {"an exception caught while holding",
     [](PoisonMutex<Counter>& m) {
       // The guard is declared outside the try block. The exception is handled while the guard is
       // still alive and never unwinds through it.
       auto guard = m.lock();
       try {
         throw std::runtime_error("handled");
       } catch (const std::runtime_error&) {
       }
     },
     false},
    {"taken and released during another unwinding",
     [](PoisonMutex<Counter>& m) {
       try {
         // The throw destroys locks, whose destructor takes and releases the mutex in the middle
         // of the unwinding. Checking merely whether some exception is in flight would wrongly
         // poison here.
         LocksWhileUnwinding locks{m};
         throw std::runtime_error("elsewhere");
       } catch (const std::runtime_error&) {
       }
     },
     false},
};

TEST(PoisonMutex, OnlyAnExceptionUnwindingThroughTheGuardPoisons) {
  for (const HowTheGuardEnds& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    // A fresh mutex for each row, since poison stays until it is cleared.
    PoisonMutex<Counter> mutex;
    ending.use(mutex);
    EXPECT_EQ(mutex.is_poisoned(), ending.poisons);
    auto guard = mutex.lock();
    EXPECT_EQ(guard.was_poisoned(), ending.poisons);
  }
}

TEST(PoisonMutex, PoisonedDataIsUsableAsItIsAndCanBeCleared) {
  PoisonMutex<Counter> mutex;
  static_cast<void>(isolate([&] {
    auto guard = mutex.lock();
    guard->value = 41;
    panic("half way");
  }));
  {
    // This guard must end with its block, because the same thread locks the mutex again below. The
    // value 41 shows that the interrupted change is neither undone nor reset.
    auto guard = mutex.try_lock();
    ASSERT_TRUE(guard.has_value());
    EXPECT_TRUE(guard->was_poisoned());
    EXPECT_EQ((*guard)->value, 41);
  }
  mutex.clear_poison();
  EXPECT_FALSE(mutex.lock().was_poisoned());
}

TEST(PoisonMutex, LadderGivesUpWhileHeldAndSucceedsOnceReleased) {
  using std::chrono::microseconds;
  // Two short waits, about 1.1 ms together, keep the failing attempt brief.
  const microseconds waits[] = {microseconds(100), microseconds(1'000)};
  PoisonMutex<Counter> mutex;
  std::promise<void> taken;
  std::promise<void> release;
  std::thread holder([&] {
    auto guard = mutex.lock();
    taken.set_value();
    release.get_future().wait();
  });
  // Without this wait the ladder could run before the holder has the lock, and would then succeed.
  taken.get_future().wait();
  EXPECT_FALSE(mutex.try_lock_ladder(waits).has_value());
  release.set_value();
  holder.join();
  EXPECT_TRUE(mutex.try_lock_ladder(waits).has_value());
}

}  // namespace
}  // namespace vey_common::isolation
