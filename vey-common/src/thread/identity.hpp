#pragma once
// Identity and full name of the calling thread.
//
// Every thread gets a process-unique number at its first question (1, 2, 3, … in that order; never
// reused), which is what "the same thread" means to the recorder and the panic capture. The full
// name lives here rather than only in the OS, which cuts names to 15 bytes. Named threads start
// through `start_named`, so that the name is in place when the spawn returns.
//
//     std::thread worker = thread::start_named("report-writer", [] { … });   // throws as std::thread
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vey_common::thread {

// The calling thread's process-unique number (never 0).
[[nodiscard]] std::uint64_t this_thread_id() noexcept;

// Names the calling thread for logs, rings and reports; also sets the OS name (cut to 15 bytes).
void set_this_thread_name(std::string_view name);

// The calling thread's given name, or "ThreadId(N)" for a thread that was never named.
[[nodiscard]] std::string this_thread_name();

// Sets the OS name (cut to 15 bytes) of another thread of this process. A thread that has ended
// already keeps no name, so a refusal is of no interest.
void set_os_name(std::thread& thread, std::string_view name);

// Starts a thread that carries `name` from the moment this returns: the spawner names it through its
// handle (a listing of the process's threads right after the spawn sees the name, not the spawner's),
// and the thread takes its full name before `body` runs. Throws `std::system_error` as std::thread does.
template <class Body>
[[nodiscard]] std::thread start_named(std::string name, Body body) {
  std::thread started([name, body = std::move(body)]() mutable {
    set_this_thread_name(name);
    body();
  });
  set_os_name(started, name);
  return started;
}

}  // namespace vey_common::thread
