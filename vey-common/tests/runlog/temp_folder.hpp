/*
 * Moves whole files between disk and string in binary mode, so that line feeds and invalid UTF-8
 * bytes pass through unchanged.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vey-common/tests/scratch_folder.hpp"

namespace vey_common::runlog::testing {

struct TempFolder : vey_common::testing::ScratchFolder {
  TempFolder() : ScratchFolder("runlog") {}
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  // Old content is truncated. The temporary stream closes the file at the end of this statement,
  // before a caller opens it.
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vey_common::runlog::testing
