/*
 * Prints why a command line was refused, then the usage text, straight to standard error, and
 * returns the exit code for the caller to end with.
 */
#include "vey-common/src/command_line/command_line.hpp"

#include "vey-common/src/text/utf8.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>

namespace vey_common::command_line {
namespace {

constexpr std::string_view kMissing = "vey: an argument is missing\n";
constexpr std::string_view kUnparsable = "vey: cannot parse the argument {}\n";
constexpr std::uint8_t kRefusedExitCode = 2;

void write_all(std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A return of 0 ends the loop too, or it would spin on the same text.
    if (written <= 0) return;
    // A write may take only part of the text; the rest goes out on the next pass.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::uint8_t Usage::refuse(std::string_view usage_text) const {
  if (std::holds_alternative<Missing>(refusal)) {
    write_all(kMissing);
  } else {
    write_all(fmt::format(fmt::runtime(kUnparsable), text::lossy_utf8(std::get<Unparsable>(refusal).argument)));
  }
  std::string usage_line(usage_text);
  usage_line.push_back('\n');
  write_all(usage_line);
  return kRefusedExitCode;
}

}  // namespace vey_common::command_line
