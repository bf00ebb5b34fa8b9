#include "vey-common/src/isolation/thread_identity.hpp"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace vey_common::isolation {
namespace {

// Linux keeps 15 bytes of a thread name plus the terminating NUL.
constexpr std::size_t OS_NAME_BYTES = 15;

std::atomic<std::uint64_t> next_thread_id{1};
thread_local std::uint64_t this_thread_id = 0;
thread_local std::optional<std::string> this_thread_name;

}  // namespace

std::uint64_t current_thread_id() noexcept {
  if (this_thread_id == 0) {
    this_thread_id = next_thread_id.fetch_add(1, std::memory_order_relaxed);
  }
  return this_thread_id;
}

std::string current_thread_name() {
  if (this_thread_name) {
    return *this_thread_name;
  }
  // The first thread of a process has the process's own id.
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) {
    return std::string(MAIN_THREAD);
  }
  return std::string(UNNAMED_THREAD);
}

void set_current_thread_name(std::string name) {
  std::size_t end = std::min(name.size(), OS_NAME_BYTES);
  // Never cut inside a UTF-8 sequence: back up while the first byte left out continues one.
  while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
    --end;
  }
  const std::string os_name = name.substr(0, end);
  // Naming is a courtesy to debuggers; a refusal changes nothing for us.
  (void)::pthread_setname_np(::pthread_self(), os_name.c_str());
  this_thread_name = std::move(name);
}

}  // namespace vey_common::isolation
