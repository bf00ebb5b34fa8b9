/*
 * Turns the process's arguments into a CommandLine in one walk from left to right, ending at the
 * first refusal. An option with a value consumes the following argument itself, so that value is
 * never matched as an option. The rule that ties the flags to --attempt waits until the walk is
 * over, because the flags may come before it.
 */
#include "vey-client/src/command_line/command_line.hpp"

#include <limits>

namespace vey_client::command_line {
namespace {

using vey_common::command_line::Usage;

[[nodiscard]] Usage refusing(std::string_view argument) {
  return Usage{Usage::Unparsable{std::string(argument)}};
}

// An unsigned 32-bit decimal number of 2 or more, with an optional leading "+". Bytes that are not
// ASCII digits (so also any text that is not UTF-8) are refused.
[[nodiscard]] std::optional<std::uint32_t> attempt_number(std::string_view text) {
  // Only one sign is dropped: "+3" gives 3, "+" alone leaves nothing, and "++3" leaves a "+" that
  // the digit check refuses.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4294967295 before the next one and the
    // multiplication can't overflow 64 bits, however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (value < 2) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::expected<CommandLine, Usage> CommandLine::parse(std::span<const std::string> args) {
  CommandLine line;
  bool attempt_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument == kDataDirOption) {
      if (i + 1 == args.size()) return std::unexpected(refusing(kDataDirOption));
      const std::string& value = args[++i];
      // An empty value also sets the optional, so a second --data-dir is refused after it too.
      if (line.data_dir) return std::unexpected(refusing(kDataDirOption));
      line.data_dir = std::filesystem::path(value);
    } else if (argument == kAttemptOption) {
      if (i + 1 == args.size()) return std::unexpected(refusing(kAttemptOption));
      const std::string& value = args[++i];
      const std::optional<std::uint32_t> attempt = attempt_number(value);
      if (!attempt) return std::unexpected(refusing(value));
      if (attempt_given) return std::unexpected(refusing(kAttemptOption));
      attempt_given = true;
      line.attempt = *attempt;
    } else if (argument == kForegroundOption) {
      if (line.foreground) return std::unexpected(refusing(kForegroundOption));
      line.foreground = true;
    } else if (argument == kAfterDeviceLostOption) {
      if (line.after_device_lost) return std::unexpected(refusing(kAfterDeviceLostOption));
      line.after_device_lost = true;
    } else {
      return std::unexpected(refusing(argument));
    }
  }
  if (!attempt_given) {
    // With both flags given and no --attempt, the refusal names --foreground, whatever their order
    // was.
    if (line.foreground) return std::unexpected(refusing(kForegroundOption));
    if (line.after_device_lost) return std::unexpected(refusing(kAfterDeviceLostOption));
  }
  return line;
}

}  // namespace vey_client::command_line
