// The command-line refusal: why a command line was refused, printed with the program's usage text.
//
//     if (!value) return Usage{Usage::Missing{}}.refuse(kUsage);   // the process exit code, 2
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vey_common::command_line {

struct Usage {
  // An argument or value that the command line needs is missing (the caller decides which).
  struct Missing {};
  // An argument that could not be parsed, as the operating system gave it (any bytes).
  struct Unparsable {
    std::string argument;
  };

  std::variant<Missing, Unparsable> refusal;

  // Writes the refusal and then `usage_text` on standard error, each as one line; write failures
  // are ignored. Returns the process exit code, 2. An argument that is not valid UTF-8 is shown
  // with U+FFFD in place of each invalid sequence.
  [[nodiscard]] std::uint8_t refuse(std::string_view usage_text) const;
};

}  // namespace vey_common::command_line
