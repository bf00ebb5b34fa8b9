#pragma once
// Identity and full name of the calling thread.
//
// Every thread gets a process-unique number at its first question (1, 2, 3, … in that order; never
// reused), which is what "the same thread" means to the recorder and the panic capture. The full
// name lives here rather than only in the OS, which cuts names to 15 bytes; code that starts a named
// thread calls `set_this_thread_name` first thing in the new thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace vey_common::thread {

// The calling thread's process-unique number (never 0).
[[nodiscard]] std::uint64_t this_thread_id() noexcept;

// Names the calling thread for logs, rings and reports; also sets the OS name (cut to 15 bytes).
void set_this_thread_name(std::string_view name);

// The calling thread's given name, or "ThreadId(N)" for a thread that was never named.
[[nodiscard]] std::string this_thread_name();

}  // namespace vey_common::thread
