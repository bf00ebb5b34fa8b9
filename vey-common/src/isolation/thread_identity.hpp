// Who the current thread is, for panic captures and logs: a process-unique number and a full name.
//
// The operating system keeps only the first 15 bytes of a thread's name, so the full name lives in
// our own per-thread storage; the OS copy is for debuggers and `top`.
//
//     set_current_thread_name("report-writer");
//     current_thread_name();   // "report-writer"
//     current_thread_id();     // the same number for the life of this thread, never reused
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vey_common::isolation {

// The name of a thread nobody named (the process's first thread is "main").
inline constexpr std::string_view UNNAMED_THREAD = "<unnamed>";
inline constexpr std::string_view MAIN_THREAD = "main";

// The calling thread's identity: numbered from 1 in the order threads first ask, never reused.
[[nodiscard]] std::uint64_t current_thread_id() noexcept;

// The calling thread's full name, "main" on the process's first thread, else UNNAMED_THREAD.
[[nodiscard]] std::string current_thread_name();

// Names the calling thread (once, before it does any work; later calls replace the name).
void set_current_thread_name(std::string name);

}  // namespace vey_common::isolation
