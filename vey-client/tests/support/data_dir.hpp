/*
 * Gives a test a scratch folder and captures its log in memory. The subscriber, installed as the
 * default while the fixture lives, passes events through a JSON layer into a line store that the
 * fixture shares, and the stored lines are parsed only when a test asks for them. The members
 * build on one another, so their declaration order is also the set-up order.
 */
#pragma once
// A fresh data folder per test, the events logged meanwhile (info and up, as JSON), and Python's
// own TOML reader for files we wrote.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vey-common/src/logging/json_lines.hpp"
#include "vey-common/src/logging/subscriber.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::testing {

class DataDir : public ::testing::Test {
 protected:
  static std::string contents(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted to compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  [[nodiscard]] std::vector<nlohmann::json> events() const {
    std::vector<nlohmann::json> out;
    for (const auto& line : lines->lines) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  // A field that carries a value's JSON form, parsed.
  static nlohmann::json field(const nlohmann::json& event, const char* name) {
    // The field's value is itself a string of JSON text, so "[1,2]" comes back as an array of two
    // numbers. The field must be present and hold a string.
    return nlohmann::json::parse(event["fields"][name].get<std::string>());
  }
  // The file as Python's tomllib reads it, as JSON; {"error": …} when it refuses the file.
  static nlohmann::json python_toml(const std::filesystem::path& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, json, tomllib\n"
        "try:\n  print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\"))))\n"
        "except Exception as e:\n  print(json.dumps({\"error\": str(e)}))' '" +
        path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {{"error", "no python3"}};
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    // With exceptions off, output that isn't JSON, such as a shell error merged in by 2>&1, gives
    // a discarded value instead of a throw.
    return nlohmann::json::parse(out, nullptr, false);
  }

  struct Lines final : vey_common::logging::LineWriter {
    void write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  };

  const vey_common::testing::ScratchFolder scratch{"data-dir"};
  const std::filesystem::path dir = scratch.path;
  std::shared_ptr<Lines> lines = std::make_shared<Lines>();
  std::unique_ptr<vey_common::logging::Subscriber> subscriber =
      vey_common::logging::Subscriber::Builder()
          .with(std::make_unique<vey_common::logging::JsonLinesLayer>(lines),
                vey_common::logging::level_filter(vey_common::logging::Level::Info))
          .build();
  // Refers to the subscriber, so it is declared after it and destroyed before it.
  vey_common::logging::ScopedDefault scoped{*subscriber};
};

}  // namespace vey_client::testing
