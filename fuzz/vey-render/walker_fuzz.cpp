// The SPIR-V walker over any words: the instructions tile the stream after the header exactly,
// each inside the module; entry-point names hold no zero byte; the translator's words keep the
// header and never grow; renaming an entry point that exists adds one of the new name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "vey-render/src/shader/instructions.hpp"

using namespace vey_render::shader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the module is a heap overflow under ASan.
  std::vector<std::uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  std::size_t covered = 0;
  const std::uint32_t* next = words.size() > kHeaderWords ? words.data() + kHeaderWords : nullptr;
  for (const Instruction& i : instructions(words)) {
    if (i.words.empty() || i.words.data() != next) std::abort();
    if (i.words.data() + i.words.size() > words.data() + words.size()) std::abort();
    next = i.words.data() + i.words.size();
    covered += i.words.size();
    if (auto name = entry_point(i); name && name->find('\0') != std::string::npos) std::abort();
  }
  if (covered != (words.size() > kHeaderWords ? words.size() - kHeaderWords : 0)) std::abort();
  const auto translated = translator_words(words);
  if (translated.size() > words.size()) std::abort();
  for (std::size_t w = 0; w < std::min(words.size(), kHeaderWords); ++w) {
    if (translated[w] != words[w]) std::abort();
  }
  const auto names = entry_points(words);
  if (!names.empty() && names.front().size() < 64 && names.front() != "renamed::entry") {
    // A name read with invalid bytes replaced is not in the words as such: nothing to rename then.
    if (auto renamed = rename_entry_point(words, names.front(), "renamed::entry")) {
      const auto after = entry_points(*renamed);
      if (after.size() != names.size() || std::ranges::count(after, std::string("renamed::entry")) !=
                                              std::ranges::count(names, std::string("renamed::entry")) + 1) {
        std::abort();
      }
    }
  }
  return 0;
}
