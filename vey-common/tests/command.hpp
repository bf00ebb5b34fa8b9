#pragma once
// Runs a shell command and gathers what it prints, for the tests that check against an
// independent program (python3, b3sum, zstd).
//
//   const auto reading = vey_common::testing::run_command("/usr/bin/python3 reader.py " + path);
//   EXPECT_EQ(reading.status, 0) << reading.out;
#include <stdio.h>

#include <cstddef>
#include <string>

namespace vey_common::testing {

struct CommandOutput {
  std::string out;  // the standard output, byte for byte
  int status = -1;  // as pclose gives it: 0 when the command exited with 0; -1 when it did not start
};

inline CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, n);
  result.status = ::pclose(pipe);
  return result;
}

}  // namespace vey_common::testing
