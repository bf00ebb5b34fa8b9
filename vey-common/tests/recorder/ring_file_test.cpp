/*
 * Writes a recorder's rings to a file and checks that reading the file gives back what was
 * recorded. Events pass through a `Recording`'s subscriber into one ring per recording thread;
 * `write_rings` then builds the file at a part path and leaves it at a final path. `read_file`
 * loads the bytes, `wire::read_ring_file` splits them into callsites and rings, and
 * `wire::read_records` decodes one ring's bytes. Two tests also pass the file to a separate Python
 * reader, so that a mistake shared by the C++ writer and reader still shows. The remaining cases
 * cover text limits, a held ring lock, callsites registered during a write, a part file already in
 * place, damaged bytes and a file from another writer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "vey-common/src/build_stamp.hpp"
#include "vey-common/src/thread/identity.hpp"
#include "vey-common/tests/command.hpp"
#include "vey-common/tests/recorder/recording.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_common::recorder {
namespace {

VEY_LOG_TARGET("vey_common::ring_file_test");

using testing::Recording;
namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector, not an error, so callers find out from their
// own checks on the size or on the decoded result.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Python reader's JSON of the file at `path`.
nlohmann::json python_reading(const fs::path& path) {
  const std::string command =
      "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") + "/vey-common/tests/recorder/read_ring_file.py '" + path.string() + "'";
  const auto reading = vey_common::testing::run_command(command);
  // A failed run is reported together with its output, but the function goes on: if that output
  // isn't JSON, `parse` throws and the test ends there.
  EXPECT_EQ(reading.status, 0) << reading.out;
  return nlohmann::json::parse(reading.out);
}

struct Folder : vey_common::testing::ScratchFolder {
  Folder() : ScratchFolder("rings") {}
};

TEST(RingFile, WrittenRingsReadBackWholeByBothReaders) {
  Folder folder;
  Recording r(4096);  // record limit 256: 400 events wrap this ring several times
  logging::ScopedDefault scoped(*r.subscriber);
  VEY_DEBUG("first");  // this thread's slot comes first; the worker's stays after it ends
  // The worker installs the subscriber for itself and is joined at once, so its single event is
  // complete in its own ring before the file is written.
  std::thread([&] {
    thread::set_this_thread_name("worker");
    logging::ScopedDefault in_thread(*r.subscriber);
    VEY_INFO("from the worker", "answer"_f = 42u);
  }).join();
  logging::Span span = VEY_SPAN(logging::Level::Info, "frame", "index"_f = 9u);
  // The guard lives to the end of the test, so each tick below is recorded inside `frame`; the
  // last record is checked for exactly that one span.
  auto inside = span.enter();
  for (std::uint64_t i = 0; i < 400; ++i) {
    // One field for each kind of value: unsigned, negative, floating point, boolean, 128-bit and
    // non-ASCII text. 0.5 is exact in binary, so it can be compared for equality after the trip
    // through JSON.
    VEY_DEBUG("tick", "i"_f = i, "neg"_f = -static_cast<std::int64_t>(i), "half"_f = 0.5, "odd"_f = (i % 2) == 1,
              "big"_f = static_cast<logging::u128>(i) << 100, "name"_f = "ünïcode");
  }
  auto own = r.recorder->take_own_ring();
  ASSERT_TRUE(own.has_value());
  // `head` beyond the capacity shows that more bytes were written than the ring can hold, so the
  // oldest records, "first" among them, should have been overwritten.
  ASSERT_GT(own->ring.head(), 4096u);
  ASSERT_NE(own->ring.tail() % 4096, 0u);  // the held bytes wrap around the end of the ring
  // The count has to be taken now, because `own` is moved into `write_rings` below.
  // `held_own_records` must stay alive while its records are used, since they view its bytes.
  const auto held_own_records = testing::held_records(*r.recorder, own->ring);
  const auto& own_records = held_own_records.records;
  ASSERT_TRUE(own_records.has_value());
  const std::size_t held = own_records->size();

  const fs::path part = folder.path / "r.rings.bin.part";
  const fs::path final = folder.path / "r.rings.bin";
  ASSERT_TRUE(r.recorder->write_rings(std::move(own), part, final).has_value());
  EXPECT_FALSE(fs::exists(part));
  const auto bytes = read_file(final);
  // Eight bytes of magic and four of version. The size check comes first because the iterators
  // below would otherwise run past the end of a short file. Version 1 is stored little-endian, as
  // 1, 0, 0, 0.
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "DUDEVIVE");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + 12), (std::vector<std::uint8_t>{1, 0, 0, 0}));

  const auto file = wire::read_ring_file(bytes);
  ASSERT_TRUE(file.has_value()) << file.error().offset;
  EXPECT_EQ(file->build_id, build_stamp::id());
  ASSERT_EQ(file->rings.size(), 2u);
  EXPECT_EQ(file->rings[0].kind, wire::RingKind::Own);
  EXPECT_EQ(file->rings[1].kind, wire::RingKind::Other);
  EXPECT_EQ(file->rings[1].name, "worker");
  ASSERT_TRUE(wire::read_records(file->rings[0].bytes).has_value());
  EXPECT_EQ(wire::read_records(file->rings[0].bytes)->size(), held);

  const nlohmann::json python = python_reading(final);
  EXPECT_EQ(python["version"], 1);
  EXPECT_EQ(python["build_id"], std::string(build_stamp::id()));
  ASSERT_EQ(python["rings"].size(), 2u);
  EXPECT_EQ(python["rings"][0]["kind"], 1);
  EXPECT_EQ(python["rings"][0]["name"], file->rings[0].name);
  const auto& records = python["rings"][0]["records"];
  // Only ticks should be left in this ring. If 10 were held, they would be i = 390 to 399: the
  // last is always 399 and the first is 400 - 10 = 390.
  ASSERT_EQ(records.size(), held);
  const auto& last = records.back();
  EXPECT_EQ(last["fields"]["message"], "tick");
  EXPECT_EQ(last["fields"]["i"], 399);
  EXPECT_EQ(last["fields"]["neg"], -399);
  EXPECT_EQ(last["fields"]["half"], 0.5);
  EXPECT_EQ(last["fields"]["odd"], true);
  EXPECT_EQ(last["fields"]["big"], "505792589491063531197184578945024");  // 399 << 100
  EXPECT_EQ(last["fields"]["name"], "ünïcode");
  ASSERT_EQ(last["spans"].size(), 1u);
  EXPECT_EQ(last["spans"][0]["name"], "frame");
  EXPECT_EQ(last["spans"][0]["fields"]["index"], 9);
  // Oldest first: the held records are the newest `held` ones, in order.
  EXPECT_EQ(records.front()["fields"]["i"], 400 - held);
  const auto& worker = python["rings"][1]["records"];
  ASSERT_EQ(worker.size(), 1u);
  EXPECT_EQ(worker[0]["fields"]["answer"], 42);
}

TEST(RingFile, TextsInTheFileAreCutTo256Bytes) {
  Folder folder;
  Recorder recorder(1024);
  // `views` points into these strings, so the vector is filled completely before `views` is built
  // and is never changed afterwards; adding a name later could move the characters.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 300; ++i) out.push_back("f" + std::to_string(i));
    return out;
  }();
  static const std::vector<std::string_view> views(names.begin(), names.end());
  static const std::string long_target(300, 't');
  // 255 ASCII bytes, then "é": the 257th byte lies inside the character.
  static const std::string long_name = std::string(255, 'n') + "\xC3\xA9" + "tail";
  // Held by pointer so that each callsite keeps its address while the vector grows.
  static std::vector<std::unique_ptr<logging::Callsite>> sites;
  sites.push_back(std::make_unique<logging::Callsite>(
      logging::Metadata{long_name, long_target, logging::Level::Warn, logging::CallsiteKind::Event, views}));
  // These 39 and the long one above make the 40 table entries expected below.
  for (int i = 0; i < 39; ++i) {
    sites.push_back(std::make_unique<logging::Callsite>(
        logging::Metadata{"small", "vey", logging::Level::Info, logging::CallsiteKind::Span, {}}));
  }
  for (const auto& site : sites) recorder.index(*site);

  const fs::path final = folder.path / "f.rings.bin";
  // Nothing was logged and no own ring is passed, so the file holds a callsite table and no rings.
  ASSERT_TRUE(recorder.write_rings(std::nullopt, folder.path / "f.part", final).has_value());
  const auto file = wire::read_ring_file(read_file(final));
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->callsites.has_value());
  ASSERT_EQ(file->callsites->size(), 40u);
  EXPECT_TRUE(file->rings.empty());
  // Searched by level because the table is ordered by id and the long name is stored cut; the long
  // callsite is the only one at Warn.
  const auto long_entry = std::find_if(file->callsites->begin(), file->callsites->end(),
                                       [](const wire::CallsiteEntry& e) { return e.level == "WARN"; });
  ASSERT_NE(long_entry, file->callsites->end());
  // Of the 300 field names the first 256 stay, f0 to f255.
  EXPECT_EQ(long_entry->fields.size(), 256u);
  EXPECT_EQ(long_entry->fields.back(), "f255");
  EXPECT_EQ(long_entry->target, std::string(256, 't'));
  // A plain cut at 256 bytes would keep C3 without its A9, so the whole character is dropped and
  // 255 bytes remain.
  EXPECT_EQ(long_entry->name, std::string(255, 'n'));
  EXPECT_TRUE(std::is_sorted(file->callsites->begin(), file->callsites->end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
  EXPECT_EQ(python_reading(final)["callsites"].size(), 40u);
}

TEST(RingFile, ALockedRingIsNamedOnly) {
  Folder folder;
  Recording r(1024);
  {
    logging::ScopedDefault scoped(*r.subscriber);
    VEY_DEBUG("something");
  }
  // Only this thread has recorded anything, so the first slot is its own.
  RingSlot* slot = r.recorder->slots().at(0);
  std::thread holder;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  // Another thread holds the ring's lock for the whole write. The wait on `held` makes sure the
  // lock is taken before `write_rings` starts, and `release` is set only after it has returned.
  holder = std::thread([&] {
    const std::lock_guard lock(slot->ring_lock.others());
    held = true;
    while (!release) std::this_thread::yield();
  });
  while (!held) std::this_thread::yield();
  const fs::path final = folder.path / "l.rings.bin";
  const auto written = r.recorder->write_rings(std::nullopt, folder.path / "l.part", final);
  // The holder is released and joined before `written` is asserted: a failed ASSERT returns from
  // the test, and destroying a thread that is still joinable terminates the program.
  release = true;
  holder.join();
  ASSERT_TRUE(written.has_value());
  const auto file = wire::read_ring_file(read_file(final));
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->rings.size(), 1u);
  // The write succeeds although the lock is held: the ring is still listed, with its thread's
  // name, but marked as locked.
  EXPECT_EQ(file->rings[0].kind, wire::RingKind::Locked);
  EXPECT_EQ(file->rings[0].name, thread::this_thread_name());
}

constexpr std::string_view kRegisteredFields[] = {"message"};
constexpr logging::Metadata kRegistered{"registered", "vey_common::ring_file_test", logging::Level::Info,
                                        logging::CallsiteKind::Event, kRegisteredFields};

// A report written while another thread registers callsites keeps its raw records and the table
// that names them.
TEST(RingFile, KeepsRawRecordsWhileAnotherThreadRegistersCallsites) {
  Folder folder;
  Recording r(1 << 16);
  {
    logging::ScopedDefault scoped(*r.subscriber);
    for (std::uint64_t i = 0; i < 20; ++i) VEY_INFO("tick", "i"_f = i);
  }
  // A deque adds elements at its end without moving those already there, so callsites keep their
  // addresses. All 5000 exist before the thread starts, and the container isn't changed while the
  // thread walks it.
  std::deque<logging::Callsite> callsites;
  for (int i = 0; i < 5000; ++i) callsites.emplace_back(kRegistered);
  std::atomic<bool> done{false};
  std::thread registering([&] {
    for (const logging::Callsite& callsite : callsites) r.recorder->index(callsite);
    done = true;
  });
  int written = 0;
  // The body runs before `done` is tested, so at least one file is checked even if registration
  // has already finished.
  do {
    const auto final = folder.path / ("r" + std::to_string(written) + ".rings.bin");
    // Each round has its own final name but shares the part path. That works because a successful
    // write leaves no part file behind; a leftover would make the next round fail with EEXIST.
    ASSERT_TRUE(r.recorder->write_rings(std::nullopt, folder.path / "r.part", final).has_value());
    const auto file = wire::read_ring_file(read_file(final));
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->callsites.has_value());
    ASSERT_EQ(file->rings.size(), 1u);
    const auto records = wire::read_records(file->rings[0].bytes);
    ASSERT_TRUE(records.has_value());
    // All 20 events are expected in each file, however far registration has come.
    ASSERT_EQ(records->size(), 20u) << "file " << written;
    // The record carries only a callsite id, so the table in the same file must contain that id.
    // The "event " prefix shows that it leads to the logging callsite and not to one named
    // "registered".
    const auto named = std::ranges::find(*file->callsites, records->front().callsite_id, &wire::CallsiteEntry::id);
    ASSERT_NE(named, file->callsites->end());
    EXPECT_EQ(named->name.substr(0, 6), "event ");
    ++written;
  } while (!done);
  registering.join();
}

TEST(RingFile, AnExistingPartFileIsLeftAlone) {
  Folder folder;
  Recorder recorder(1024);
  const fs::path part = folder.path / "x.part";
  // The temporary stream is destroyed at the end of this statement, so "keep" is on disk and the
  // file closed before `write_rings` runs.
  std::ofstream(part) << "keep";
  const auto written = recorder.write_rings(std::nullopt, part, folder.path / "x.rings.bin");
  // The part file must be newly created: an existing one is an error, its content stays as it was,
  // and no final file appears.
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().op, error::FileOp::Create);
  EXPECT_EQ(written.error().source.os_code, EEXIST);
  EXPECT_EQ(written.error().path, part);
  EXPECT_EQ(read_file(part), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(folder.path / "x.rings.bin"));
}

TEST(RingFileReader, RefusesDamagedFiles) {
  Folder folder;
  Recording r(1024);
  {
    logging::ScopedDefault scoped(*r.subscriber);
    VEY_DEBUG("something", "n"_f = 1u);
  }
  const fs::path final = folder.path / "d.rings.bin";
  ASSERT_TRUE(r.recorder->write_rings(std::nullopt, folder.path / "d.part", final).has_value());
  const auto bytes = read_file(final);
  // The intact bytes must be accepted first; otherwise a reader that refused everything would pass
  // the checks below.
  ASSERT_TRUE(wire::read_ring_file(bytes).has_value());
  // Every cut-short copy is refused, and so is a trailing byte after the end.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(wire::read_ring_file(std::span(bytes).first(n)).has_value()) << n;
  }
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(wire::read_ring_file(longer).has_value());
  auto bad_magic = bytes;
  bad_magic[0] = 'X';
  // A wrong first byte is reported at offset 0, where the magic begins.
  EXPECT_EQ(wire::read_ring_file(bad_magic).error().offset, 0u);
}

}  // namespace
}  // namespace vey_common::recorder

namespace vey_common::recorder {
namespace {

// These bytes don't come from `write_rings`, so the reader is held to the layout itself and not
// merely to agreement with this writer.
TEST(RingFileReader, ReadsAFileMadeByAnotherWriter) {
  // Built byte by byte in Python from the layout (the fuzz seed): two callsites, three rings.
  const auto bytes = read_file(vey_common::testing::test_path("VEY_SOURCE_DIR") +
                                 "/fuzz/vey-common/corpus/ring_file/two_callsites_three_rings");
  const auto file = wire::read_ring_file(bytes);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->build_id, "0123456789ab");
  ASSERT_EQ(file->callsites->size(), 2u);
  EXPECT_EQ(file->callsites->at(1).fields, std::vector<std::string>{"index"});
  ASSERT_EQ(file->rings.size(), 3u);
  EXPECT_EQ(file->rings[2].kind, wire::RingKind::Locked);
  const auto records = wire::read_records(file->rings[0].bytes);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  const wire::Record& r = records->at(0);
  EXPECT_EQ(r.callsite_id, 4096u);
  ASSERT_EQ(r.spans.size(), 1u);
  // `std::get` throws if the variant holds another type, so these lines check each field's decoded
  // type as well as its value; "cut" must come back as `CutText`, not as whole text.
  EXPECT_EQ(std::get<std::uint64_t>(r.spans[0].fields.at(0).second), 9u);
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(std::get<std::int64_t>(r.fields[1].second), -2);
  EXPECT_EQ(std::get<wire::CutText>(r.fields[2].second).bytes, "cut");
}

}  // namespace
}  // namespace vey_common::recorder
