/*
 * Walks SPIR-V modules as plain 32-bit words, and reads entry-point names or writes edited copies.
 * Callers go through `instructions`, whose iterator hands out views into the module, so the
 * module's words must outlive each `Instruction`. The editing functions share one pattern: copy
 * the header, walk the stream, and copy each instruction through unless it is to be dropped or
 * rebuilt. Literals are read and written by the helpers at the top, which must agree on how many
 * words a string takes.
 */
#include "vey-render/src/shader/instructions.hpp"

#include <algorithm>

#include "vey-common/src/text/utf8.hpp"

namespace vey_render::shader {

namespace {

constexpr std::uint32_t kDecorationNonUniform = 5300;
constexpr std::uint32_t kCapabilityShaderNonUniform = 5301;
constexpr std::uint32_t kCapabilitySampledImageArrayNonUniformIndexing = 5307;
constexpr std::size_t kOpNameNameWord = 2;

// The bytes of a literal string starting at word `first` of `words`: up to the first zero byte,
// never past the words given.
std::string literal_bytes(std::span<const std::uint32_t> words, std::size_t first) {
  // The lowest byte of a word comes first: 0x6E69616D yields 6D, 61, 69, 6E, which is "main".
  std::string bytes;
  for (std::size_t w = first; w < words.size(); ++w) {
    for (unsigned shift = 0; shift < 32; shift += 8) {
      const auto byte = static_cast<char>((words[w] >> shift) & 0xFFu);
      if (byte == '\0') return bytes;
      bytes.push_back(byte);
    }
  }
  return bytes;
}

// A literal string as words: its bytes, a zero byte, zero padding to the word boundary.
void append_literal(std::vector<std::uint32_t>& out, std::string_view text) {
  // The extra word leaves room for the zero byte when the text fills its words: "main" has 4 bytes
  // and takes 4 / 4 + 1 = 2 words, the second all zero, while a 3-byte name takes 1.
  const std::size_t words = text.size() / 4 + 1;
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      const std::size_t at = w * 4 + b;
      // The cast through unsigned char matters for bytes from 0x80 up: a negative char would be
      // sign-extended and set the higher bytes of the word too.
      if (at < text.size()) word |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) << (8 * b);
    }
    out.push_back(word);
  }
}

// Must stay the same formula as in `append_literal`, since `append_renamed` uses it to find where
// the old literal ends.
std::size_t literal_words(std::string_view text) { return text.size() / 4 + 1; }

// An instruction rebuilt with `name` in place of its literal at word `name_word`, keeping the words
// that follow the old literal.
void append_renamed(std::vector<std::uint32_t>& out, const Instruction& i, std::size_t name_word,
                    std::string_view old_name, std::string_view name) {
  // The first word is copied with its old word count and patched at the end, once the new length
  // is known.
  const std::size_t start = out.size();
  out.insert(out.end(), i.words.begin(), i.words.begin() + static_cast<std::ptrdiff_t>(name_word));
  append_literal(out, name);
  // Relies on the caller having checked that the old literal lies whole inside the instruction;
  // otherwise this would point past its last word.
  const std::size_t after = name_word + literal_words(old_name);
  out.insert(out.end(), i.words.begin() + static_cast<std::ptrdiff_t>(after), i.words.end());
  // An entry point named "main" with two interface ids has 3 + 2 + 2 = 7 words; given a 10-byte
  // name it has 3 + 3 + 2 = 8, so its first word becomes 0x0008000F.
  out[start] = static_cast<std::uint32_t>((out.size() - start) << 16) | i.opcode;
}

}  // namespace

std::vector<std::uint32_t> without_workgroup_size(std::span<const std::uint32_t> module) {
  constexpr std::uint32_t kDecorationBuiltIn = 11;
  constexpr std::uint32_t kBuiltInWorkgroupSize = 25;
  const std::size_t header = std::min(module.size(), kHeaderWords);
  std::vector<std::uint32_t> out(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(header));
  for (const Instruction& i : instructions(module)) {
    const bool workgroup_size = i.opcode == kOpDecorate && i.words.size() == 4 && i.words[2] == kDecorationBuiltIn &&
                                i.words[3] == kBuiltInWorkgroupSize;
    if (!workgroup_size) out.insert(out.end(), i.words.begin(), i.words.end());
  }
  return out;
}

std::size_t Instructions::iterator::length() const {
  // The high half of the first word is the word count. Raising 0 to 1 keeps `operator++` moving,
  // without which the walk would not end. Reading the front needs a non-empty rest, so neither
  // this nor dereferencing may be used on the end iterator.
  const std::size_t claimed = rest_.front() >> 16;
  return std::min(std::max<std::size_t>(claimed, 1), rest_.size());
}

Instruction Instructions::iterator::operator*() const {
  return Instruction{static_cast<std::uint16_t>(rest_.front() & 0xFFFFu), rest_.first(length())};
}

Instructions::iterator& Instructions::iterator::operator++() {
  // Iterators compare by how many words remain, so a cut last instruction, which takes all the
  // rest, lands exactly on `end()`.
  rest_ = rest_.subspan(length());
  return *this;
}

Instructions instructions(std::span<const std::uint32_t> module) {
  // Taking a subspan at word 5 of a shorter module would be undefined, so short modules get an
  // empty stream here.
  if (module.size() <= kHeaderWords) return Instructions(module.last(0));
  return Instructions(module.subspan(kHeaderWords));
}

std::optional<std::string> entry_point(const Instruction& instruction) {
  // The name is the fourth word on: an instruction of three words or fewer (a cut one, say) has none.
  if (instruction.opcode != kOpEntryPoint || instruction.words.size() <= kEntryPointNameWord) return std::nullopt;
  return vey_common::text::lossy_utf8(literal_bytes(instruction.words, kEntryPointNameWord));
}

std::vector<std::string> entry_points(std::span<const std::uint32_t> module) {
  std::vector<std::string> names;
  for (const Instruction& i : instructions(module)) {
    if (auto name = entry_point(i)) names.push_back(std::move(*name));
  }
  return names;
}

std::vector<std::uint32_t> translator_words(std::span<const std::uint32_t> module) {
  std::vector<std::uint32_t> out(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(module.size(), kHeaderWords)));
  out.reserve(module.size());
  for (const Instruction& i : instructions(module)) {
    // 0x00030047 is a word count of 3 over opcode 71. Comparing the whole first word tells a true
    // three-word decoration from a longer one cut to three words by the module's end.
    const bool non_uniform_decoration = i.opcode == kOpDecorate && i.words.size() == 3 &&
                                        i.words[0] == 0x00030047u && i.words[2] == kDecorationNonUniform;
    const bool non_uniform_capability =
        i.opcode == kOpCapability && i.words.size() == 2 &&
        (i.words[1] == kCapabilityShaderNonUniform ||
         i.words[1] == kCapabilitySampledImageArrayNonUniformIndexing);
    if (!non_uniform_decoration && !non_uniform_capability) out.insert(out.end(), i.words.begin(), i.words.end());
  }
  return out;
}

std::optional<std::vector<std::uint32_t>> rename_entry_point(std::span<const std::uint32_t> module,
                                                             std::string_view from, std::string_view to) {
  // A literal named `from`, whole (its zero byte inside the instruction), at word `first` of `i`.
  const auto names = [&](const Instruction& i, std::size_t first) {
    return i.words.size() >= first + literal_words(from) && literal_bytes(i.words, first) == from;
  };
  // The function's id is looked up in a pass of its own, so the rewrite below can match OpName
  // instructions by id wherever they stand in the stream.
  std::optional<std::uint32_t> function;
  for (const Instruction& i : instructions(module)) {
    if (i.opcode == kOpEntryPoint && names(i, kEntryPointNameWord)) {
      // Word 2 exists here because `names` has already required at least four words.
      function = i.words[2];
      break;
    }
  }
  if (!function || module.size() < kHeaderWords) return std::nullopt;
  std::vector<std::uint32_t> out(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(kHeaderWords));
  out.reserve(module.size() + literal_words(to));
  // Only the first match is renamed; a later entry point of the same name is copied unchanged.
  bool renamed = false;
  for (const Instruction& i : instructions(module)) {
    if (!renamed && i.opcode == kOpEntryPoint && i.words[2] == *function && names(i, kEntryPointNameWord)) {
      append_renamed(out, i, kEntryPointNameWord, from, to);
      renamed = true;
    } else if (i.opcode == kOpName && i.words.size() > kOpNameNameWord && i.words[1] == *function &&
               names(i, kOpNameNameWord)) {
      // A debug name of the same function that differs from `from` is left alone, as are equal
      // names on other ids.
      append_renamed(out, i, kOpNameNameWord, from, to);
    } else {
      out.insert(out.end(), i.words.begin(), i.words.end());
    }
  }
  return out;
}

}  // namespace vey_render::shader
