#pragma once
// Reading SPIR-V modules as words: the instruction stream after the five header words, the
// entry-point names it carries, and the words handed to a shader translator.
//
//   for (Instruction i : instructions(words)) {
//     if (auto name = entry_point(i)) names.push_back(*name);
//   }
//
// The walker trusts nothing in the words: a word count of 0 counts as 1, and an instruction that
// claims more words than remain is cut at the end of the module and ends the stream, so every
// `Instruction` lies inside the module it came from.
//
// This part has no GPU dependency: the build's entry-point renaming tool links it too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vey_render::shader {

inline constexpr std::size_t kHeaderWords = 5;
inline constexpr std::uint16_t kOpName = 5;
inline constexpr std::uint16_t kOpEntryPoint = 15;
// The word of an OpEntryPoint where its name starts.
inline constexpr std::size_t kEntryPointNameWord = 3;
inline constexpr std::uint16_t kOpCapability = 17;
inline constexpr std::uint16_t kOpDecorate = 71;

// One instruction: its opcode and its words, the first word included (cut at the module's end).
struct Instruction {
  std::uint16_t opcode = 0;
  std::span<const std::uint32_t> words;
};

// The instruction stream of a module, as a forward range that allocates nothing.
class Instructions {
 public:
  class iterator {
   public:
    using value_type = Instruction;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::span<const std::uint32_t> rest) : rest_(rest) {}
    [[nodiscard]] Instruction operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.rest_.size() == b.rest_.size(); }

   private:
    [[nodiscard]] std::size_t length() const;
    std::span<const std::uint32_t> rest_;
  };

  explicit Instructions(std::span<const std::uint32_t> stream) : stream_(stream) {}
  [[nodiscard]] iterator begin() const { return iterator(stream_); }
  [[nodiscard]] iterator end() const { return iterator(stream_.last(0)); }

 private:
  std::span<const std::uint32_t> stream_;
};

// The instructions after the header; none when the module is no longer than its header.
[[nodiscard]] Instructions instructions(std::span<const std::uint32_t> module);

// The entry-point name an OpEntryPoint instruction carries: its bytes from the fourth word on, four
// to a word in little-endian order, up to the first zero byte or the instruction's end, read as
// UTF-8 with invalid sequences replaced. Empty for any other instruction and for one of fewer than
// four words (there is no name to read).
[[nodiscard]] std::optional<std::string> entry_point(const Instruction& instruction);

// The names of every OpEntryPoint of the module, in stream order.
[[nodiscard]] std::vector<std::string> entry_points(std::span<const std::uint32_t> module);

// The words for a shader translator: the header unchanged, then every instruction but the exact
// three-word NonUniform decoration and the exact two-word ShaderNonUniform (5301) and
// SampledImageArrayNonUniformIndexing (5307) capabilities, which a translator does not take.
[[nodiscard]] std::vector<std::uint32_t> translator_words(std::span<const std::uint32_t> module);

// The module without its `BuiltIn WorkgroupSize` decorations. Such a decorated constant sets the
// workgroup size of every entry point of the module it is in, over their own LocalSize modes, so a
// module linked from kernels of different sizes would run all of them at one size. The build strips
// it from each kernel before linking; each keeps its LocalSize execution mode.
[[nodiscard]] std::vector<std::uint32_t> without_workgroup_size(std::span<const std::uint32_t> module);

// The module with the entry point named `from` renamed to `to`, in its OpEntryPoint and in the
// OpName of its function; none when no entry point is named `from`. The build compiles each entry
// point as a `main` of its own and renames it before linking the module's entry points together.
[[nodiscard]] std::optional<std::vector<std::uint32_t>> rename_entry_point(std::span<const std::uint32_t> module,
                                                                          std::string_view from, std::string_view to);

}  // namespace vey_render::shader
