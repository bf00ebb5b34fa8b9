#include "vey-common/src/thread/identity.hpp"

#include <pthread.h>

#include <atomic>

#include <fmt/format.h>

namespace vey_common::thread {
namespace {

std::atomic<std::uint64_t> next_id{1};
thread_local std::uint64_t this_id = 0;
// A plain pointer, so that a name can be asked for while other thread-locals are being destroyed.
thread_local std::string* this_name = nullptr;
struct NameOwner {
  ~NameOwner() {
    delete this_name;
    this_name = nullptr;
  }
};

// The OS keeps at most 15 bytes; cut at a character boundary so that tools show valid text.
std::string os_name(std::string_view name) {
  std::size_t cut = name.size() < 15 ? name.size() : 15;
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(name.substr(0, cut));
}

}  // namespace

std::uint64_t this_thread_id() noexcept {
  if (this_id == 0) {
    this_id = next_id.fetch_add(1, std::memory_order_relaxed);
  }
  return this_id;
}

void set_this_thread_name(std::string_view name) {
  static thread_local NameOwner owner;
  if (this_name == nullptr) {
    this_name = new std::string(name);
  } else {
    this_name->assign(name);
  }
  pthread_setname_np(pthread_self(), os_name(name).c_str());
}

void set_os_name(std::thread& thread, std::string_view name) {
  static_cast<void>(pthread_setname_np(thread.native_handle(), os_name(name).c_str()));
}

std::string this_thread_name() {
  if (this_name != nullptr) {
    return *this_name;
  }
  return fmt::format("ThreadId({})", this_thread_id());
}

}  // namespace vey_common::thread
