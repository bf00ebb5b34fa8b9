#pragma once
// The callback of a buffer map: called once with the map's outcome. Move-only; a callable of up
// to 32 bytes (a lambda holding a shared pointer, say) is kept inline, so asking for a map each
// frame touches no heap; a larger one is kept on the heap.
//
//   buffer.map_async(0, size, [cell = cell](MapStatus s) { cell->set(s); });
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace vey_render::vk {

enum class MapStatus : std::uint8_t {
  Success,
  Aborted,  // the buffer was unmapped or dropped, or the device was lost, before the map completed
  ValidationError,
};

class MapCallback {
 public:
  static constexpr std::size_t kInlineSize = 32;

  MapCallback() noexcept {}
  MapCallback(std::nullptr_t) {}  // NOLINT: none, as with std::function
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, MapCallback> && std::is_invocable_v<std::decay_t<F>&, MapStatus>)
  MapCallback(F&& f) {  // NOLINT: converts from any callable, as std::function does
    using T = std::decay_t<F>;
    if constexpr (kFits<T>) {
      ::new (static_cast<void*>(storage_)) T(std::forward<F>(f));
      ops_ = &kInlineOps<T>;
    } else {
      ::new (static_cast<void*>(storage_)) T*(new T(std::forward<F>(f)));
      ops_ = &kHeapOps<T>;
    }
  }
  MapCallback(MapCallback&& other) noexcept { take(other); }
  MapCallback& operator=(MapCallback&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  MapCallback(const MapCallback&) = delete;
  MapCallback& operator=(const MapCallback&) = delete;
  ~MapCallback() { reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  void operator()(MapStatus status) { ops_->call(storage_, status); }

 private:
  struct Ops {
    void (*call)(void* storage, MapStatus status);
    void (*move)(void* from, void* to);  // constructs at `to`, destroys at `from`
    void (*destroy)(void* storage);
  };

  template <class T>
  static constexpr bool kFits = sizeof(T) <= kInlineSize && alignof(T) <= alignof(std::max_align_t) &&
                               std::is_nothrow_move_constructible_v<T>;

  template <class T>
  static constexpr Ops kInlineOps{
      [](void* s, MapStatus status) { (*static_cast<T*>(s))(status); },
      [](void* from, void* to) {
        ::new (to) T(std::move(*static_cast<T*>(from)));
        static_cast<T*>(from)->~T();
      },
      [](void* s) { static_cast<T*>(s)->~T(); }};

  template <class T>
  static constexpr Ops kHeapOps{[](void* s, MapStatus status) { (**static_cast<T**>(s))(status); },
                                [](void* from, void* to) { ::new (to) T*(*static_cast<T**>(from)); },
                                [](void* s) { delete *static_cast<T**>(s); }};

  void take(MapCallback& other) noexcept {
    if (!other.ops_) return;
    other.ops_->move(other.storage_, storage_);
    ops_ = std::exchange(other.ops_, nullptr);
  }
  void reset() noexcept {
    if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
  }

  alignas(std::max_align_t) std::byte storage_[kInlineSize];
  const Ops* ops_ = nullptr;
};

}  // namespace vey_render::vk
