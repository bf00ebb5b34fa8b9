#pragma once
// A fresh folder of the test's (or fuzz target's) own under the temporary folder, removed with what
// it holds when it goes. Fixed names would be shared: the plain and the sanitizer run of one
// program, or two clones on one machine, would then write, truncate and remove each other's files
// while the other reads them.
//
//   const ScratchFolder scratch("vey-asset-hash");
//   write(scratch.path / "bytes");
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vey_common::testing {

struct ScratchFolder {
  explicit ScratchFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path path;
};

}  // namespace vey_common::testing
