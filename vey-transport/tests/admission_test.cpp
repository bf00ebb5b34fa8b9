// Finding the admission in a payload's first record group, read from payloads that the independent
// Python writer of the wire (protocol/tests/python/wire_encoder.py) makes: each kind of admission
// at each position of a group of several records of other kinds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "vey-transport/src/client/receiving.hpp"
#include "vey-transport/tests/support/bytes.hpp"
#include "vey-transport/tests/support/payloads.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_transport::client {
namespace {

using vey_protocol::Admission;
using vey_protocol::Refusal;
namespace admitted = vey_protocol::admitted;

const std::string kWriter = vey_common::testing::test_path("VEY_SOURCE_DIR") + "/protocol/tests/python/wire_encoder.py";

// Runs the Python writer through the shell and returns all it prints. The arguments are not
// quoted, so the shell splits them at spaces.
std::string run_writer(const std::string& arguments) {
  const std::string command = "/usr/bin/python3 " + kWriter + " " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // string cannot do. The null case therefore needs its own return below.
  EXPECT_NE(pipe, nullptr) << command;
  std::string out;
  if (pipe == nullptr) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A non-zero exit status marks the test as failed, but the output read so far is still returned.
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

// Builds the admission that a case describes. The player is read only for the two admitted kinds,
// since both refusals return first, and any kind not named here falls through to MatchInProgress.
Admission expected_of(const nlohmann::json& c) {
  const std::string kind = c["kind"];
  if (kind == "NameInUse") return Refusal::NameInUse;
  if (kind == "Full") return Refusal::Full;
  const auto player = *vey_protocol::PlayerId::make(c["player"].get<std::uint64_t>());
  if (kind == "Joined") return vey_protocol::Admitted(admitted::Joined{player});
  return vey_protocol::Admitted(admitted::MatchInProgress{player});
}

TEST(FindAdmission, EachKindAtEachPositionOfTheFirstGroup) {
  constexpr int kGroupSize = 6;
  std::size_t checked = 0;
  for (int seed : {1, 2, 3}) {
    const auto cases = nlohmann::json::parse(
        run_writer("--seed " + std::to_string(seed) + " --admissions " + std::to_string(kGroupSize)));
    // Four kinds at six positions make 24 cases for each seed. The test stops here if the writer
    // gave another number.
    ASSERT_EQ(cases.size(), 4u * kGroupSize);
    for (const auto& c : cases) {
      const auto plaintext = testing::from_hex(c["hex"].get<std::string>());
      const auto found = find_admission(plaintext);
      ASSERT_TRUE(found) << "seed " << seed << ": " << c["kind"] << " at " << c["at"];
      EXPECT_EQ(*found, expected_of(c)) << "seed " << seed << ": " << c["kind"] << " at " << c["at"];
      ++checked;
    }
  }
  // Confirms that the loops really compared 3 * 4 * 6 = 72 cases.
  EXPECT_EQ(checked, 3u * 4u * kGroupSize);
}

// Covers where the search must stop: it does not go past the first group, and it does not continue
// behind a record that fails to decode.
TEST(FindAdmission, OnlyTheFirstGroupAndOnlyUpToARecordThatDoesNotDecode) {
  using testing::GroupBytes;
  // Player 9 here must match the player in the expected value built below.
  const auto admission = testing::admission_record(std::nullopt, 9);
  const auto refusal = testing::admission_record(Refusal::Full);
  const auto clock = testing::clock_rate_record();
  const std::vector<std::uint8_t> undecodable{0x1f};  // tag 31 names no record
  // Puts records back to back with nothing between them, as the contents of one group.
  auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const Admission joined = vey_protocol::Admitted(admitted::Joined{*vey_protocol::PlayerId::make(9)});
  struct Case {
    const char* name;
    std::vector<GroupBytes> groups;
    std::optional<Admission> expected;
  };
  // The clock records show that other kinds are stepped over. In the row with two admissions the
  // refusal comes first and wins; in the last row the admission is well formed but sits behind the
  // undecodable byte, so nothing is found.
  const Case cases[] = {
      {"no group", {}, std::nullopt},
      {"an empty first group", {GroupBytes{1, {}}, GroupBytes{2, admission}}, std::nullopt},
      {"only in the second group", {GroupBytes{1, clock}, GroupBytes{2, admission}}, std::nullopt},
      {"after two other records", {GroupBytes{1, join({clock, clock, admission})}}, joined},
      {"the first of two admissions", {GroupBytes{1, join({clock, refusal, admission})}}, Admission(Refusal::Full)},
      {"after a record that does not decode", {GroupBytes{1, join({clock, undecodable, admission})}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The row's name is printed on a mismatch, and EXPECT lets the remaining rows still run.
    EXPECT_EQ(find_admission(testing::server_payload(std::nullopt, false, c.groups)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace vey_transport::client
