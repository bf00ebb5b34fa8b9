// What a panic carries: a static text, an owned text, or any other owned value.
//
// Boundaries turn a payload into the panic's message with `payload_text`; the panic hook derives
// a capture's message by the same rule, which is what lets a boundary find its capture again.
//
// Destructors never throw here. A value whose destruction does real work that can fail offers
// `void close()`, and whoever destroys it behind a boundary calls `close()` there first (see
// `Closable`); the destructor that follows only releases memory.
#pragma once

#include <concepts>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vey_common::isolation {

// The message of every panic whose payload is not text; the same for all of them.
inline constexpr std::string_view kNonTextPayload = "a panic whose payload is not text";

// A value whose destruction has a step that can panic, run before the destructor.
template <class T>
concept Closable = requires(T& value) {
  { value.close() } -> std::same_as<void>;
};

// Runs the close step of a value that has one; does nothing for any other value.
template <class T>
void close_value(T& value) {
  if constexpr (Closable<T>) {
    value.close();
  }
}

// A text that lives as long as the program; built only from string literals.
struct StaticText {
  constexpr StaticText() noexcept = default;
  template <std::size_t N>
  consteval StaticText(const char (&literal)[N]) noexcept : text(literal, N - 1) {}  // NOLINT: implicit on purpose

  std::string_view text;
};

// Any owned value behind a type-erased handle (a payload that is not text, a boundary's state).
class OwnedValue {
 public:
  OwnedValue() = default;

  template <class T>
  static OwnedValue of(T value) {
    OwnedValue owned;
    owned.held_ = std::make_unique<Holder<T>>(std::move(value));
    return owned;
  }

  // The value's close step (may panic). Called at most once; the destructor frees the storage.
  void close() {
    if (held_) {
      held_->close();
    }
  }

  [[nodiscard]] bool has_value() const noexcept { return held_ != nullptr; }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void close() = 0;
  };
  template <class T>
  struct Holder final : Base {
    explicit Holder(T v) : value(std::move(v)) {}
    void close() override { close_value(value); }
    T value;
  };

  std::unique_ptr<Base> held_;
};

using Payload = std::variant<StaticText, std::string, OwnedValue>;

// The panic's message: a static or owned text as it is, anything else kNonTextPayload.
[[nodiscard]] std::string payload_text(const Payload& payload);

// The payload of an exception that reached a boundary without going through `panic()`.
[[nodiscard]] Payload foreign_payload(std::exception_ptr exception);

}  // namespace vey_common::isolation
