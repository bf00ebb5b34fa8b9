/*
 * Gives the report tests a place of their own on disk and exact access to its contents: a test
 * takes an empty folder, writes and reads whole files in binary mode, and compares the sorted
 * names or counts them by ending.
 */
#pragma once
// Test support: a fresh folder per test under the temporary HOME, and small file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vey_common::failure_report::testing {

namespace fs = std::filesystem;

inline fs::path fresh_folder() {
  // Needs a running test, since GoogleTest returns null here outside one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The pid keeps test processes that run at once out of each other's folders. A second call in
  // the same test empties the folder of the first.
  fs::path folder = fs::temp_directory_path() / "vey-report-tests" /
                    (std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

inline void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::size_t count_ending(const fs::path& folder, std::string_view suffix) {
  std::size_t n = 0;
  for (const auto& name : names_in(folder)) n += name.ends_with(suffix) ? 1 : 0;
  return n;
}

}  // namespace vey_common::failure_report::testing
