#pragma once
// The identifier of this build: 12 lower-case hexadecimal characters. The server's session prelude
// and the assets' manifest must carry the same text as the running program.
//
//   if (manifest_build != BuildId::this_build().text()) refuse(...);
#include <optional>
#include <string>
#include <string_view>

namespace vey_protocol {

class BuildId {
 public:
  static constexpr std::size_t kLength = 12;

  // The identifier compiled into this program.
  [[nodiscard]] static const BuildId& this_build();

  // A text of exactly 12 characters from '0'-'9' and 'a'-'f'; anything else is refused.
  [[nodiscard]] static std::optional<BuildId> parse(std::string_view text);

  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  // The debug form: `BuildId(0123456789ab)`.
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const BuildId&, const BuildId&) = default;

 private:
  explicit BuildId(std::string_view text) : text_(text) {}
  std::string text_;
};

}  // namespace vey_protocol
