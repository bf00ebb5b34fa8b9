#include "vey-render/src/gpu_root/instance_ahead.hpp"

#include <mutex>
#include <utility>

#include "vey-common/src/thread/identity.hpp"
#include "vey-render/src/markers/markers.hpp"

namespace vey_render::gpu_root {

InstanceAhead InstanceAhead::start(std::function<MadeInstance()> make) {
  auto made = std::make_shared<std::optional<MadeInstance>>();
  std::thread thread([made, make = std::move(make)] {
    vey_common::thread::set_this_thread_name(kInstanceAheadThread);
    made->emplace(make());
  });
  return InstanceAhead(std::move(made), std::move(thread));
}

MadeInstance InstanceAhead::take() && {
  thread_.join();
  MadeInstance made = std::move(**made_);
  made_.reset();
  return made;
}

InstanceAhead::~InstanceAhead() {
  if (thread_.joinable()) thread_.join();
}

namespace {

// The process's one instance started ahead, until the build takes it.
struct AheadSlot {
  std::mutex mutex;
  std::optional<InstanceAhead> ahead;
};

AheadSlot& slot() {
  static AheadSlot* const one = new AheadSlot;  // never destroyed: the process leaves without static destructors
  return *one;
}

}  // namespace

void start_instance_ahead() {
  auto& [mutex, ahead] = slot();
  std::lock_guard lock(mutex);
  if (ahead) return;
  const bool debug = markers::on();
  ahead.emplace(InstanceAhead::start([debug] {
    auto made = vk::Instance::create({.debug = debug});
    // The driver sets up its devices at their first listing: that too is off the main thread then.
    if (made) static_cast<void>(made->adapters());
    return made;
  }));
}

std::optional<MadeInstance> take_instance_ahead() {
  auto& [mutex, ahead] = slot();
  std::optional<InstanceAhead> taken;
  {
    std::lock_guard lock(mutex);
    taken.swap(ahead);
  }
  if (!taken) return std::nullopt;
  return std::move(*taken).take();
}

}  // namespace vey_render::gpu_root
