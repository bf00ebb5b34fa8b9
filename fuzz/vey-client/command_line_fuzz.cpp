// The client's command line from arbitrary bytes, split into arguments at each NUL byte. Oracle:
// an accepted line, written out again as the arguments a launcher would give, parses to itself;
// a refusal names one of the arguments as given (an option's name is named only where it was given).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "vey-client/src/command_line/command_line.hpp"

namespace {

using vey_client::command_line::CommandLine;

std::vector<std::string> rendered(const CommandLine& line) {
  std::vector<std::string> args;
  if (line.data_dir) {
    args.emplace_back(vey_client::command_line::kDataDirOption);
    args.push_back(line.data_dir->native());
  }
  if (line.attempt != 1) {
    args.emplace_back(vey_client::command_line::kAttemptOption);
    args.push_back(std::to_string(line.attempt));
  }
  if (line.foreground) args.emplace_back(vey_client::command_line::kForegroundOption);
  if (line.after_device_lost) args.emplace_back(vey_client::command_line::kAfterDeviceLostOption);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  if (size == 0) args.clear();

  const auto line = CommandLine::parse(args);
  if (!line) {
    const auto* named = std::get_if<vey_common::command_line::Usage::Unparsable>(&line.error().refusal);
    if (named == nullptr) std::abort();  // the client names an argument in every refusal
    bool found = false;
    for (const std::string& a : args) found = found || a == named->argument;
    if (!found) std::abort();
    return 0;
  }
  if (line->attempt == 0) std::abort();
  if ((line->foreground || line->after_device_lost) && line->attempt == 1) std::abort();
  const auto again = CommandLine::parse(rendered(*line));
  if (!again || !(*again == *line)) std::abort();
  return 0;
}
