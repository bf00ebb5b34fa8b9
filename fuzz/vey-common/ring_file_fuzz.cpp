// Ring files come from disk: a damaged or hostile file must give an error value, never a crash.
//
// Oracle: what is read, written again (the file through the writer the recorder uses, records
// through the field and span encoders), reads back equal. Texts past the writer's 256-byte cut
// cannot come back whole, so a file holding one is only read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <variant>
#include <vector>

#include "vey-common/src/recorder/ring_file.hpp"
#include "vey-common/src/recorder/ring_file_reader.hpp"

namespace {

using namespace vey_common::recorder::wire;

// Passed as the limit to put_field and put_span, so a refusal from either is not put down to lack
// of room and counts as a failed round trip.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Traps at once, so the fuzzer keeps the input that was running as a crash.
[[noreturn]] void differs() { __builtin_trap(); }

// Field values compare bit for bit: a NaN read must come back as the same NaN.
bool same(const FieldValue& a, const FieldValue& b) {
  // Must come before the visit: std::get on b throws when b holds another alternative than a. It
  // also keeps a Text from equalling a CutText with the same bytes.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using V = std::decay_t<decltype(x)>;
        const V& y = std::get<V>(b);
        if constexpr (std::is_same_v<V, Text> || std::is_same_v<V, CutText>) {
          return x.bytes == y.bytes;
        } else if constexpr (std::is_same_v<V, double>) {
          // With == a NaN would differ from itself, and 0.0 would equal -0.0 although their bits
          // differ.
          return std::memcmp(&x, &y, sizeof x) == 0;
        } else {
          return x == y;
        }
      },
      a);
}

// Order counts: the same fields in another sequence are not equal.
bool same(const std::vector<std::pair<std::uint8_t, FieldValue>>& a,
          const std::vector<std::pair<std::uint8_t, FieldValue>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || !same(a[i].second, b[i].second)) return false;
  }
  return true;
}

bool same(const std::vector<Record>& a, const std::vector<Record>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The span counts are compared here because the loop below indexes both lists by the first
    // one's size.
    if (a[i].callsite_id != b[i].callsite_id || a[i].time != b[i].time || !same(a[i].fields, b[i].fields) ||
        a[i].spans.size() != b[i].spans.size()) {
      return false;
    }
    for (std::size_t s = 0; s < a[i].spans.size(); ++s) {
      if (a[i].spans[s].callsite_id != b[i].spans[s].callsite_id || !same(a[i].spans[s].fields, b[i].spans[s].fields)) {
        return false;
      }
    }
  }
  return true;
}

bool same(const RingFile& a, const RingFile& b) {
  // Once both files agree on having a callsite table, testing a.callsites alone is enough before
  // b.callsites is dereferenced.
  if (a.version != b.version || a.time != b.time || a.build_id != b.build_id || a.rings.size() != b.rings.size() ||
      a.callsites.has_value() != b.callsites.has_value()) {
    return false;
  }
  if (a.callsites) {
    if (a.callsites->size() != b.callsites->size()) return false;
    for (std::size_t i = 0; i < a.callsites->size(); ++i) {
      const CallsiteEntry& x = (*a.callsites)[i];
      const CallsiteEntry& y = (*b.callsites)[i];
      if (x.id != y.id || x.level != y.level || x.target != y.target || x.name != y.name || x.fields != y.fields) {
        return false;
      }
    }
  }
  for (std::size_t i = 0; i < a.rings.size(); ++i) {
    if (a.rings[i].kind != b.rings[i].kind || a.rings[i].name != b.rings[i].name || a.rings[i].bytes != b.rings[i].bytes) {
      return false;
    }
  }
  return true;
}

// Fields are laid end to end with no count or end mark, so whatever holds them has to bound them.
Bytes encode_fields(const std::vector<std::pair<std::uint8_t, FieldValue>>& fields) {
  Bytes out;
  for (const auto& [index, value] : fields) {
    if (!put_field(out, kNoLimit, index, value)) differs();
  }
  return out;
}

// Each record is a varint body length, then callsite id, time, span count, spans and fields. The
// body is built apart because its length goes in front, and that length is what ends the fields.
Bytes encode_records(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& record : records) {
    Bytes body;
    put_u64(body, record.callsite_id);
    put_u64(body, record.time);
    // The count takes one byte, so it can state at most 255 spans.
    body.push_back(static_cast<std::uint8_t>(record.spans.size()));
    for (const SpanReference& span : record.spans) {
      if (!put_span(body, kNoLimit, span.callsite_id, encode_fields(span.fields))) differs();
    }
    const Bytes fields = encode_fields(record.fields);
    body.insert(body.end(), fields.begin(), fields.end());
    put_varint(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// Bytes that do not read as records are accepted and dropped. Otherwise the decoded records are
// compared, not the bytes, so an input may encode the same records differently from the encoder.
void records_round_trip(std::span<const std::uint8_t> bytes) {
  const auto records = read_records(bytes);
  if (!records) return;
  const Bytes again = encode_records(*records);
  const auto reread = read_records(again);
  if (!reread || !same(*records, *reread)) differs();
}

// The limit is inclusive: a text of exactly kFileTextLimit bytes still fits, one byte more does
// not. Ring contents are not texts and have no part in this.
bool writable(const RingFile& file) {
  const auto fits = [](std::string_view text) { return text.size() <= kFileTextLimit; };
  if (!fits(file.build_id)) return false;
  if (file.callsites) {
    for (const CallsiteEntry& entry : *file.callsites) {
      if (!fits(entry.level) || !fits(entry.target) || !fits(entry.name)) return false;
      for (const std::string& field : entry.fields) {
        if (!fits(field)) return false;
      }
    }
  }
  for (const RingEntry& ring : file.rings) {
    if (!fits(ring.name)) return false;
  }
  return true;
}

// Writes to an in-memory file, since FileWriter works on a descriptor. The calls must follow the
// file's order: header, callsite section, rings, closing zero byte.
Bytes write_again(const RingFile& file) {
  const int fd = memfd_create("ring-file-fuzz", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  FileWriter writer(fd);
  writer.header(file.version, file.time, file.build_id);
  if (file.callsites) {
    writer.byte(static_cast<std::uint8_t>(CallsiteSection::Table));
    writer.varint(file.callsites->size());
    for (const CallsiteEntry& entry : *file.callsites) {
      writer.u64(entry.id);
      writer.text(entry.level);
      writer.text(entry.target);
      writer.text(entry.name);
      writer.varint(entry.fields.size());
      for (const std::string& field : entry.fields) writer.text(field);
    }
  } else {
    // No count or entries follow this marker, unlike after Table.
    writer.byte(static_cast<std::uint8_t>(CallsiteSection::Locked));
  }
  for (const RingEntry& ring : file.rings) writer.ring(ring.kind, ring.name, ring.bytes, {});
  // Written after the last ring, and also when there are no rings.
  writer.byte(0);
  // Has to precede the size query and the read below, which see only what has reached the
  // descriptor. A true result means failure.
  if (writer.flush()) __builtin_trap();
  Bytes out(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
  // Reads from offset 0 whatever the file position, which the seek has just moved to the end; a
  // short read traps.
  if (::pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) __builtin_trap();
  ::close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto file = read_ring_file(bytes)) {
    // Runs before the writable check, so rings of a file with overlong texts are still tested.
    for (const RingEntry& ring : file->rings) records_round_trip(ring.bytes);
    if (writable(*file)) {
      const auto reread = read_ring_file(write_again(*file));
      if (!reread || !same(*file, *reread)) differs();
    }
  }
  // The same bytes as a ring's held records and as bare field encodings.
  records_round_trip(bytes);
  // The decoded values are dropped; this only checks that decoding stops without a crash.
  Reader reader(bytes);
  while (reader.field()) {
  }
  return 0;
}
