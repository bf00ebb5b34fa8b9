#pragma once
// The name of an asset (a model, a field layout): 1 to 64 bytes of '-', '0'-'9' and 'a'-'z'.
// Built only through `AssetName::make`, so every AssetName in the program obeys the rule.
//
//   auto name = AssetName::make("frigate-2");   // some
//   auto bad = AssetName::make("Frigate");      // none
#include <compare>
#include <functional>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vey_protocol {

class AssetName {
 public:
  static constexpr std::size_t kMaxBytes = 64;

  // The checking constructor: none for an empty text, a text longer than 64 bytes, or any
  // character outside '-', '0'-'9', 'a'-'z'.
  [[nodiscard]] static std::optional<AssetName> make(std::string_view text);

  [[nodiscard]] std::string_view text() const noexcept { return text_; }

  // The debug form: `AssetName(frigate)`.
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const AssetName&, const AssetName&) = default;
  friend auto operator<=>(const AssetName&, const AssetName&) = default;

 private:
  explicit AssetName(std::string_view text) : text_(text) {}
  std::string text_;
};

}  // namespace vey_protocol

template <>
struct std::hash<vey_protocol::AssetName> {
  std::size_t operator()(const vey_protocol::AssetName& name) const noexcept {
    return std::hash<std::string_view>{}(name.text());
  }
};
