#pragma once
// Test helpers: a recorder behind its layer in a scoped subscriber, and reading its rings back.
#include <memory>
#include <vector>

#include "vey-common/src/logging/log.hpp"
#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/recorder/ring_file_reader.hpp"

namespace vey_common::recorder::testing {

struct Recording {
  explicit Recording(std::uint64_t ring_bytes) : recorder(std::make_shared<Recorder>(ring_bytes)) {
    subscriber = logging::Subscriber::Builder().with(std::make_unique<RecorderLayer>(recorder), recorded).build();
  }
  std::shared_ptr<Recorder> recorder;
  std::unique_ptr<logging::Subscriber> subscriber;
};

// The held bytes of a ring, oldest first, in one piece, as the ring holds them.
inline std::vector<std::uint8_t> held_bytes(const Ring& ring, std::uint64_t capacity) {
  const auto [first, second] = ring.held(capacity);
  std::vector<std::uint8_t> out(first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// Decoded records view the bytes they were read from, so the two travel together.
struct HeldRecords {
  std::vector<std::uint8_t> bytes;
  std::expected<std::vector<wire::Record>, wire::ReadFailure> records;
};

// The held records of one of `recorder`'s rings as the ring file holds them (raw records encoded).
inline HeldRecords held_records(const Recorder& recorder, const Ring& ring) {
  HeldRecords out{recorder.readable(ring), std::vector<wire::Record>{}};
  out.records = wire::read_records(out.bytes);
  return out;
}

}  // namespace vey_common::recorder::testing
