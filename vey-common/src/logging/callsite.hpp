#pragma once
// Callsites: the static description of one place in the code that emits an event or opens a span.
//
// Each logging macro owns one `Callsite` object with static storage; its address is its identity
// (unique in the process, shared by the recorder's records and the ring file's callsite table).
// A callsite is registered with the current subscriber the first time it is reached; the layers'
// interest is then cached in the callsite, so a disabled site costs one load and a compare.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "vey-common/src/logging/level.hpp"

namespace vey_common::logging {

enum class CallsiteKind : std::uint8_t { Event, Span };

struct RawLayout;  // raw_fields.hpp

struct Metadata {
  // A span's name; for an event "event {file}:{line}", the file relative to the repository.
  std::string_view name;
  // The module path that emits, such as "vey_common::run".
  std::string_view target;
  Level level;
  CallsiteKind kind;
  // Field names in declared order; an event's first field is "message".
  std::span<const std::string_view> fields;
  // How an event's values lie in its raw block, where the kinds of all its fields are fixed;
  // null for spans and for events with a debug value.
  const RawLayout* raw = nullptr;
};

class Callsite {
 public:
  constexpr explicit Callsite(Metadata metadata) noexcept : metadata_(metadata) {}
  Callsite(const Callsite&) = delete;
  Callsite& operator=(const Callsite&) = delete;

  [[nodiscard]] const Metadata& metadata() const noexcept { return metadata_; }
  [[nodiscard]] std::uint64_t id() const noexcept { return reinterpret_cast<std::uintptr_t>(this); }

  // The subscriber id (upper 32 bits) whose layer interest (lower 32 bits) is cached; 0 = none.
  mutable std::atomic<std::uint64_t> interest{0};

 private:
  Metadata metadata_;
};

namespace detail {

template <std::size_t N>
struct FixedName {
  char chars[N]{};
  constexpr FixedName(const char (&text)[N]) noexcept {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  [[nodiscard]] constexpr std::string_view view() const noexcept { return {chars, N - 1}; }
};

// The repository root as this header sees it, so that event names carry short file paths.
constexpr std::string_view kThisHeader = __FILE__;
constexpr std::string_view kHeaderTail = "vey-common/src/logging/callsite.hpp";
constexpr std::string_view kRepositoryRoot =
    kThisHeader.ends_with(kHeaderTail) ? kThisHeader.substr(0, kThisHeader.size() - kHeaderTail.size())
                                       : std::string_view{};

template <FixedName File, unsigned Line>
struct EventName {
  static constexpr std::string_view file =
      File.view().starts_with(kRepositoryRoot) ? File.view().substr(kRepositoryRoot.size()) : File.view();
  static constexpr auto storage = [] {
    std::array<char, 6 + File.view().size() + 11> out{};
    std::size_t n = 0;
    for (char c : std::string_view("event ")) out[n++] = c;
    for (char c : file) out[n++] = c;
    out[n++] = ':';
    char digits[10];
    std::size_t d = 0;
    unsigned line = Line;
    do {
      digits[d++] = static_cast<char>('0' + line % 10);
      line /= 10;
    } while (line != 0);
    while (d > 0) out[n++] = digits[--d];
    return std::pair{out, n};
  }();
  static constexpr std::string_view value{storage.first.data(), storage.second};
};

}  // namespace detail
}  // namespace vey_common::logging
