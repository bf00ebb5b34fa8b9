/*
 * Works out where the root and sections of a container file lie and hands them out as views into
 * the caller's bytes. `layout` does the checking, using only the header, the section table and the
 * file's size; `read` applies it to a file held whole in memory and cuts the spans. A caller
 * loading from disk piecewise first asks `head_size` how many leading bytes `layout` needs. The
 * remaining functions build errors that carry the file kind and the place of the failure.
 */
#include "vey-asset/src/file.hpp"

#include <algorithm>
#include <limits>

namespace vey_asset::file {
namespace {

using namespace error;

// Serves both as the limit in `add` and as the `needed` size reported when a section's end doesn't
// fit in 64 bits.
constexpr std::uint64_t kOverflowed = std::numeric_limits<std::uint64_t>::max();

// The bytes 34 12 (hex) give 0x1234. Indexing is unchecked, so callers must first know that the
// bytes exist.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  // Starts at the highest byte, i running from 3 down to 0; the test comes before the decrement,
  // so the unsigned index never wraps inside the body.
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}
std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 8; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

// a + b, or nothing when the sum overflows 64 bits.
std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
  // Tested by subtraction because the unsigned sum itself would wrap silently.
  if (b > kOverflowed - a) return std::nullopt;
  return a + b;
}

}  // namespace

bool zstd_textures(FileKind kind) { return kind == FileKind::Sky || kind == FileKind::Smoke; }

std::expected<texture::Texture, DecodeError> Section::texture() const {
  auto read = texture::Texture::from_ktx2(bytes, zstd_textures(kind));
  if (!read) {
    return std::unexpected(
        DecodeError{.kind = kind, .at = at::Section{index}, .fault = fault::Ktx2{read.error()}});
  }
  return std::move(*read);
}

DecodeError Parts::root_fault(RootFault fault) const {
  return {.kind = kind, .at = at::Root{}, .fault = fault::Root{fault}};
}

DecodeError Parts::root_trailing(std::size_t consumed) const {
  return {.kind = kind,
          .at = at::Root{},
          .fault = fault::Trailing{.used = consumed, .held = root_bytes.size()}};
}

DecodeError Parts::section_count(std::uint16_t expected) const {
  return file::section_count(kind, sections.size(), expected);
}

DecodeError section_count(FileKind kind, std::size_t found, std::uint16_t expected) {
  // Caps before narrowing, so 65536 sections are reported as 65535 rather than 0.
  const auto capped = static_cast<std::uint16_t>(std::min<std::size_t>(found, 65535));
  return {.kind = kind, .at = at::Header{}, .fault = fault::Sections{.found = capped, .expected = expected}};
}

std::uint64_t head_size(std::span<const std::uint8_t> header, std::uint64_t held) {
  // The count and root length can't be read from a short header, so what there is gets returned
  // and `layout` reports the truncation.
  if (header.size() < kHeaderSize) return std::min<std::uint64_t>(header.size(), held);
  // Two sections and a root of 100 bytes give 16 + 16 + 100 = 132.
  const std::uint64_t root_end = kHeaderSize + 8 * std::uint64_t{le16(header, 10)} + le32(header, 12);
  return std::min(root_end, held);
}

// `head` must hold the bytes `head_size` asked for: bounds are tested against `held`, not against
// the span's own size. Root bytes are never looked at.
std::expected<Layout, DecodeError> layout(std::span<const std::uint8_t> head, std::uint64_t held,
                                          FileKind expected) {
  const auto fail = [&](DecodeAt at, DecodeFault fault) {
    return std::unexpected(DecodeError{.kind = expected, .at = at, .fault = fault});
  };

  // Has to come first, as the header reads below are unchecked.
  if (held < kHeaderSize) return fail(at::Header{}, fault::Truncated{.needed = kHeaderSize, .held = held});
  if (!std::equal(kMagic.begin(), kMagic.end(), head.begin())) return fail(at::Header{}, fault::Magic{});
  const std::uint16_t version = le16(head, 8);
  if (version != kContainerVersion) {
    return fail(at::Header{}, fault::Version{.found = version, .expected = kContainerVersion});
  }
  if (head[7] != static_cast<std::uint8_t>(expected)) {
    return fail(at::Header{}, fault::WrongKind{.found = head[7]});
  }
  const std::uint16_t count = le16(head, 10);
  const std::uint32_t root_length = le32(head, 12);

  // Widened to 64 bits before multiplying; neither this sum nor the root's end can overflow.
  const std::uint64_t table_end = kHeaderSize + 8 * std::uint64_t{count};
  if (table_end > held) return fail(at::Header{}, fault::Truncated{.needed = table_end, .held = held});
  const std::uint64_t root_end = table_end + root_length;
  if (root_end > held) return fail(at::Root{}, fault::Truncated{.needed = root_end, .held = held});

  // The table fits in the file, so the list of sections is bounded by the file's size.
  Layout found{.root = {table_end, root_length}, .sections = {}};
  found.sections.reserve(count);
  std::uint64_t end = root_end;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t length = le64(head, kHeaderSize + 8 * std::size_t{i});
    // A previous end of 132 needs 12 bytes of padding and starts the section at 144. The outer
    // remainder turns 16 into 0 when the end is already aligned.
    const auto start = add(end, (kSectionAlignment - end % kSectionAlignment) % kSectionAlignment);
    const auto section_end = start ? add(*start, length) : std::nullopt;
    // Testing the end covers the start as well, so even an empty section is refused if its padded
    // start lies past the file's end.
    if (!section_end || *section_end > held) {
      return fail(at::Section{i}, fault::Truncated{.needed = section_end.value_or(kOverflowed), .held = held});
    }
    found.sections.push_back(Extent{*start, length});
    end = *section_end;
  }
  // Sections that stop short of the file's end are refused, even if only padding follows.
  if (end != held) return fail(at::Header{}, fault::Trailing{.used = end, .held = held});
  return found;
}

std::expected<Parts, DecodeError> read(std::span<const std::uint8_t> bytes, FileKind expected) {
  const Layout found = VEY_TRY(layout(bytes, bytes.size(), expected));
  std::vector<Section> sections;
  sections.reserve(found.sections.size());
  for (std::size_t i = 0; i < found.sections.size(); ++i) {
    const Extent& at = found.sections[i];
    // `subspan` does no checking of its own; it relies on `layout` having placed every extent
    // within the file. The index fits because the count came from 16 bits.
    sections.push_back(Section{.bytes = bytes.subspan(at.start, at.length), .index = static_cast<std::uint16_t>(i),
                               .kind = expected});
  }
  return Parts{.sections = std::move(sections),
               .root_bytes = bytes.subspan(found.root.start, found.root.length),
               .kind = expected};
}

}  // namespace vey_asset::file
