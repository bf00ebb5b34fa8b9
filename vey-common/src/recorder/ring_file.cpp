/*
 * Writes the recorder's callsite table and its threads' rings to a file through a buffer that
 * stops taking bytes at the first write error. `write_rings` sends the header, callsites, the
 * captured own ring, the other slots' rings and the end byte through one `FileWriter`, in the
 * order the reader expects. It does not check for errors along the way, because the closing flush
 * reports the first one. Only then is the part file renamed, so the final name does not appear for
 * a file whose writes failed.
 */
#include "vey-common/src/recorder/ring_file.hpp"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vey-common/src/build_stamp.hpp"
#include "vey-common/src/file_descriptor.hpp"
#include "vey-common/src/logging/level.hpp"
#include "vey-common/src/recorder/layer.hpp"
#include "vey-common/src/recorder/raw_record.hpp"
#include "vey-common/src/recorder/recorder.hpp"
#include "vey-common/src/sync/try_lock.hpp"
#include "vey-common/src/text/utf8.hpp"

namespace vey_common::recorder {
namespace wire {

void FileWriter::bytes(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && !error_) {
    // A full buffer is written out only when more bytes arrive, so the last bytes need an explicit
    // `flush`. For example, 10000 bytes into an empty buffer copy 8192, flush, then leave 1808
    // waiting.
    if (used_ == sizeof buffer_) {
      error_ = flush();
      if (error_) return;
    }
    const std::size_t n = std::min(bytes.size(), sizeof buffer_ - used_);
    std::memcpy(buffer_ + used_, bytes.data(), n);
    used_ += n;
    bytes = bytes.subspan(n);
  }
}

std::error_code FileWriter::flush() {
  std::size_t done = 0;
  // `write` may take fewer bytes than asked, so the loop goes on from `done`, and a call
  // interrupted by a signal is repeated.
  while (done < used_ && !error_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::error_code(errno, std::generic_category());
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // The buffer is emptied even after an error. The unwritten rest is given up, and `error_` keeps
  // later calls from adding to it.
  used_ = 0;
  return error_;
}

void FileWriter::byte(std::uint8_t value) { bytes(std::span<const std::uint8_t>(&value, 1)); }

void FileWriter::varint(std::uint64_t value) {
  scratch_.clear();
  put_varint(scratch_, value);
  bytes(scratch_);
}

void FileWriter::u64(std::uint64_t value) {
  std::uint8_t le[8];
  std::memcpy(le, &value, 8);
  bytes(le);
}

void FileWriter::text(std::string_view text) {
  // The length written is that of the cut text. If a two-byte character sits at offsets 255 and
  // 256 of a longer text, 255 bytes are kept.
  const std::size_t keep = text.size() <= kFileTextLimit ? text.size() : text::floor_char_boundary(text, kFileTextLimit);
  scratch_.clear();
  put_varint(scratch_, keep);
  scratch_.insert(scratch_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(keep));
  bytes(scratch_);
}

void FileWriter::header(std::uint32_t version, std::uint64_t time, std::string_view build_id) {
  bytes(std::span(reinterpret_cast<const std::uint8_t*>(kRingFileMagic.data()), kRingFileMagic.size()));
  std::uint8_t le[4];
  std::memcpy(le, &version, 4);
  bytes(le);
  u64(time);
  text(build_id);
}

void FileWriter::ring(RingKind kind, std::string_view name, std::span<const std::uint8_t> first,
                      std::span<const std::uint8_t> second) {
  byte(static_cast<std::uint8_t>(kind));
  text(name);
  // A locked ring has no length field at all, not a zero length, and the reader relies on that.
  if (kind == RingKind::Locked) return;
  u64(first.size() + second.size());
  bytes(first);
  bytes(second);
}

}  // namespace wire

namespace {

std::uint64_t now_unix_nanos() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

std::expected<void, error::FileError> Recorder::write_rings(std::optional<CapturedRing> own,
                                                           const std::filesystem::path& part,
                                                           const std::filesystem::path& final) {
  using error::FileError;
  using error::FileOp;
  using error::IoFailure;
  // `O_EXCL` makes this fail when the part file already exists, so an existing file is not
  // overwritten.
  const FileDescriptor file(::open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.is_open()) {
    return std::unexpected(FileError{part, FileOp::Create, IoFailure::os(errno)});
  }
  wire::FileWriter writer(file.get());
  writer.header(wire::kRingFileVersion, now_unix_nanos(), build_stamp::id());

  // Raw records are encoded by their callsites' layouts, read without a lock (callsite_list.hpp).
  const std::map<std::uint64_t, logging::Metadata> table = callsites();
  writer.byte(static_cast<std::uint8_t>(wire::CallsiteSection::Table));
  writer.varint(table.size());
  for (const auto& [id, metadata] : table) {
    writer.u64(id);
    writer.text(logging::level_name(metadata.level));
    writer.text(metadata.target);
    writer.text(metadata.name);
    // The reader refuses an entry with more than 256 field names, so the count is capped here and
    // only that many names follow.
    const std::size_t k = std::min<std::size_t>(metadata.fields.size(), 256);
    writer.varint(k);
    for (std::size_t i = 0; i < k; ++i) writer.text(metadata.fields[i]);
  }

  const std::size_t record_limit = Limits::of(ring_bytes_).record_limit;
  wire::Bytes copy;
  if (own) {
    const auto [first, second] = own->ring.held(ring_bytes_);
    // The two pieces are joined first because a record may run across the end of the ring's bytes.
    copy.assign(first.begin(), first.end());
    copy.insert(copy.end(), second.begin(), second.end());
    writer.ring(wire::RingKind::Own, own->name, readable_records(copy, table, record_limit), {});
  }

  for (RingSlot* slot : slots()) {
    auto lock = sync::try_lock_ladder(slot->ring_lock.others());
    if (!lock.owns_lock()) {
      // A ring whose lock was not obtained is still listed by name, so a reader can tell it from
      // an empty ring, which gets no entry.
      writer.ring(wire::RingKind::Locked, slot_name(*slot), {}, {});
      continue;
    }
    if (slot->ring.empty()) continue;
    const std::string name = slot_name(*slot);
    const auto [first, second] = slot->ring.held(ring_bytes_);
    // `held` returns views into the ring, so the bytes are copied while the lock is held. Encoding
    // and file writes come after the unlock and do not hold up the ring's thread.
    copy.assign(first.begin(), first.end());
    copy.insert(copy.end(), second.begin(), second.end());
    lock.unlock();
    writer.ring(wire::RingKind::Other, name, readable_records(copy, table, record_limit), {});
  }

  writer.byte(0);
  if (const std::error_code error = writer.flush()) {
    ::unlink(part.c_str());
    return std::unexpected(FileError{part, FileOp::Write, IoFailure::of(error)});
  }
  if (::rename(part.c_str(), final.c_str()) != 0) {
    // The error number is saved before `unlink`, which may overwrite `errno`.
    const int number = errno;
    ::unlink(part.c_str());
    return std::unexpected(FileError{part, FileOp::Rename, IoFailure::os(number)});
  }
  return {};
}

}  // namespace vey_common::recorder
