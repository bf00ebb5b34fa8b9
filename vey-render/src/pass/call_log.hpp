#pragma once
// What a pass was asked to do, for tests: the names of its calls with one figure each, most recent
// last. Passes note every call, also while they do nothing else, so the renderer's order of calls
// can be checked before the passes hold any GPU work.
//
//   log_.note("prepare", need.instances);
//   EXPECT_THAT(pass.log().names(), ElementsAre("prepare", "upload"));
//
// The log keeps the last `capacity` calls in a fixed ring, so a long run never grows it and noting
// never allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vey_render::pass {

struct Call {
  std::string_view name;  // static text
  std::uint64_t figure = 0;
  friend bool operator==(const Call&, const Call&) = default;
};

class CallLog {
 public:
  static constexpr std::size_t kCapacity = 64;

  void note(std::string_view name, std::uint64_t figure = 0) {
    calls_[noted_ % kCapacity] = Call{name, figure};
    ++noted_;
  }
  void clear() { noted_ = 0; }

  // The kept calls, oldest first.
  [[nodiscard]] std::vector<Call> calls() const {
    std::vector<Call> out;
    const std::size_t kept = noted_ < kCapacity ? noted_ : kCapacity;
    for (std::size_t i = noted_ - kept; i < noted_; ++i) out.push_back(calls_[i % kCapacity]);
    return out;
  }
  [[nodiscard]] std::vector<std::string_view> names() const {
    std::vector<std::string_view> out;
    for (const Call& c : calls()) out.push_back(c.name);
    return out;
  }

 private:
  std::array<Call, kCapacity> calls_{};
  std::size_t noted_ = 0;
};

}  // namespace vey_render::pass
