#pragma once
// Test support: a mark set by the last code a thread runs. It is set by the destructor of a pthread
// key's value, which the C library runs after every thread_local object of the thread (the ledger's
// `Gone` of a supervised thread among them). The destructor first waits a little, so that a thread
// nobody joined is still found at it by a check made as soon as its owner is done; a joined thread
// has set the mark by then, however long it waits.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vey_common::isolation::testing {

using ExitMark = std::shared_ptr<std::atomic<bool>>;

// Sets `mark` when the calling thread exits; later calls on the same thread change nothing.
inline void mark_when_this_thread_exits(ExitMark mark) {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, [](void* value) {
      std::unique_ptr<ExitMark> held(static_cast<ExitMark*>(value));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      (*held)->store(true);
    });
    return made;
  }();
  if (pthread_getspecific(key) != nullptr) return;
  pthread_setspecific(key, new ExitMark(std::move(mark)));
}

}  // namespace vey_common::isolation::testing
