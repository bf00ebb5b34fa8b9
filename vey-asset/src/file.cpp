#include "vey-asset/src/file.hpp"

#include <algorithm>
#include <limits>

namespace vey_asset::file {
namespace {

using namespace error;

constexpr std::uint64_t kOverflowed = std::numeric_limits<std::uint64_t>::max();

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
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
  const auto found = static_cast<std::uint16_t>(std::min<std::size_t>(sections.size(), 65535));
  return {.kind = kind, .at = at::Header{}, .fault = fault::Sections{.found = found, .expected = expected}};
}

std::expected<Parts, DecodeError> read(std::span<const std::uint8_t> bytes, FileKind expected) {
  const std::uint64_t held = bytes.size();
  const auto fail = [&](DecodeAt at, DecodeFault fault) {
    return std::unexpected(DecodeError{.kind = expected, .at = at, .fault = fault});
  };

  if (held < kHeaderSize) return fail(at::Header{}, fault::Truncated{.needed = kHeaderSize, .held = held});
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return fail(at::Header{}, fault::Magic{});
  const std::uint16_t version = le16(bytes, 8);
  if (version != kContainerVersion) {
    return fail(at::Header{}, fault::Version{.found = version, .expected = kContainerVersion});
  }
  if (bytes[7] != static_cast<std::uint8_t>(expected)) {
    return fail(at::Header{}, fault::WrongKind{.found = bytes[7]});
  }
  const std::uint16_t count = le16(bytes, 10);
  const std::uint32_t root_length = le32(bytes, 12);

  const std::uint64_t table_end = kHeaderSize + 8 * std::uint64_t{count};
  if (table_end > held) return fail(at::Header{}, fault::Truncated{.needed = table_end, .held = held});
  const std::uint64_t root_end = table_end + root_length;
  if (root_end > held) return fail(at::Root{}, fault::Truncated{.needed = root_end, .held = held});

  // The table fits in the file, so the list of sections is bounded by the file's size.
  std::vector<Section> sections;
  sections.reserve(count);
  std::uint64_t end = root_end;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t length = le64(bytes, kHeaderSize + 8 * std::size_t{i});
    const auto start = add(end, (kSectionAlignment - end % kSectionAlignment) % kSectionAlignment);
    const auto section_end = start ? add(*start, length) : std::nullopt;
    if (!section_end || *section_end > held) {
      return fail(at::Section{i}, fault::Truncated{.needed = section_end.value_or(kOverflowed), .held = held});
    }
    sections.push_back(Section{.bytes = bytes.subspan(*start, length), .index = i, .kind = expected});
    end = *section_end;
  }
  if (end != held) return fail(at::Header{}, fault::Trailing{.used = end, .held = held});

  return Parts{.sections = std::move(sections),
               .root_bytes = bytes.subspan(table_end, root_length),
               .kind = expected};
}

}  // namespace vey_asset::file
