#include "vey-render/src/shader/instructions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vey-render/src/shader/module.hpp"

namespace vey_render::shader {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t op(std::uint32_t word_count, std::uint32_t opcode) { return word_count << 16 | opcode; }

const std::vector<std::uint32_t> kHeader{0x07230203u, 0x00010500u, 0u, 100u, 0u};

std::vector<std::uint32_t> module_of(std::vector<std::uint32_t> body) {
  std::vector<std::uint32_t> words = kHeader;
  words.insert(words.end(), body.begin(), body.end());
  return words;
}

// The stream as (opcode, word count) pairs.
std::vector<std::pair<std::uint16_t, std::size_t>> shape(const std::vector<std::uint32_t>& module) {
  std::vector<std::pair<std::uint16_t, std::size_t>> out;
  for (const Instruction& i : instructions(module)) out.emplace_back(i.opcode, i.words.size());
  return out;
}

TEST(InstructionsTest, StreamShapesIncludingCutAndZeroCounts) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> body;
    std::vector<std::pair<std::uint16_t, std::size_t>> expected;
  };
  const std::vector<Case> cases{
      {"two whole instructions", {op(2, 17), 1u, op(3, 71), 5u, 6u}, {{17, 2}, {71, 3}}},
      {"a count past the end is cut and ends the stream", {op(2, 17), 1u, op(9, 15), 5u, 6u}, {{17, 2}, {15, 3}}},
      {"a count of zero counts one", {op(0, 17), op(2, 17), 1u}, {{17, 1}, {17, 2}}},
      {"a header alone has no instructions", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(module_of(c.body)), c.expected) << c.what;
  EXPECT_TRUE(shape({0x07230203u, 1u, 2u}).empty()) << "a module shorter than its header";
}

TEST(InstructionsTest, EntryPointNamesAreBoundedByTheirInstruction) {
  // "scan" fills word 3 completely: the name ends at the zero word after it.
  const auto whole = module_of({op(5, 15), 5u, 7u, 0x6e616373u, 0u});
  EXPECT_THAT(entry_points(whole), ElementsAre("scan"));
  // Three words: the instruction has no name word. Read from a copy of exactly these words, so
  // that a read past the instruction is a heap overflow under AddressSanitizer.
  const auto three = module_of({op(3, 15), 5u, 7u});
  EXPECT_THAT(entry_points(std::vector<std::uint32_t>(three)), IsEmpty());
  // A cut instruction whose name has no zero byte: the name stops at the module's end.
  const auto cut = module_of({op(8, 15), 5u, 7u, 0x6e616373u});
  EXPECT_THAT(entry_points(cut), ElementsAre("scan"));
  // Other opcodes carry no entry point; a name with an invalid byte is replaced, not dropped.
  EXPECT_EQ(entry_point(Instruction{kOpName, std::span(whole).subspan(5)}), std::nullopt);
  const auto invalid = module_of({op(4, 15), 5u, 7u, 0x00ff6261u});
  EXPECT_THAT(entry_points(invalid), ElementsAre("ab\xEF\xBF\xBD"));
}

TEST(InstructionsTest, TranslatorWordsDropOnlyTheExactNonUniformForms) {
  const std::vector<std::uint32_t> body{
      op(2, 17), 1u,                // Shader: kept
      op(2, 17), 5301u,             // ShaderNonUniform: dropped
      op(2, 17), 5307u,             // SampledImageArrayNonUniformIndexing: dropped
      op(3, 17), 5301u, 0u,         // not the exact two-word form: kept
      op(3, 71), 40u, 5300u,        // NonUniform decoration: dropped
      op(4, 71), 41u, 5300u, 1u,    // with an extra operand: kept
      op(3, 71), 42u, 6u,           // another decoration: kept
  };
  const auto words = translator_words(module_of(body));
  EXPECT_EQ(words, module_of({op(2, 17), 1u, op(3, 17), 5301u, 0u, op(4, 71), 41u, 5300u, 1u, op(3, 71), 42u, 6u}));
}

TEST(InstructionsTest, RenamingChangesTheEntryPointAndItsFunctionNameOnly) {
  // OpEntryPoint GLCompute %7 "main" %20 ; OpName %7 "main" ; OpName %8 "main"
  const auto module = module_of({op(6, 15), 5u, 7u, 0x6e69616du, 0u, 20u, op(4, 5), 7u, 0x6e69616du, 0u,
                                 op(4, 5), 8u, 0x6e69616du, 0u});
  const auto renamed = rename_entry_point(module, "main", "expand::clear");
  ASSERT_TRUE(renamed);
  EXPECT_THAT(entry_points(*renamed), ElementsAre("expand::clear"));
  // "expand::clear" is 13 bytes: four words with its zero byte; the interface id stays after it.
  const auto expected = module_of({op(8, 15), 5u, 7u, 0x61707865u, 0x3a3a646eu, 0x61656c63u, 0x72u, 20u,
                                   op(6, 5), 7u, 0x61707865u, 0x3a3a646eu, 0x61656c63u, 0x72u,
                                   op(4, 5), 8u, 0x6e69616du, 0u});
  EXPECT_EQ(*renamed, expected);
  EXPECT_EQ(rename_entry_point(module, "other", "x"), std::nullopt);
}

TEST(InstructionsTest, OnlyTheExactWorkgroupSizeDecorationIsDropped) {
  const std::vector<std::uint32_t> body{
      op(4, 71), 30u, 11u, 25u,      // BuiltIn WorkgroupSize: dropped
      op(4, 71), 31u, 11u, 28u,      // BuiltIn GlobalInvocationId: kept
      op(5, 71), 32u, 11u, 25u, 0u,  // not the exact form: kept
      op(4, 72), 33u, 11u, 25u,      // a member decoration: kept
  };
  EXPECT_EQ(without_workgroup_size(module_of(body)),
            module_of({op(4, 71), 31u, 11u, 28u, op(5, 71), 32u, 11u, 25u, 0u, op(4, 72), 33u, 11u, 25u}));
  EXPECT_EQ(without_workgroup_size(std::vector<std::uint32_t>{1u, 2u}), (std::vector<std::uint32_t>{1u, 2u}));
}

// A WorkgroupSize constant would size every kernel of its module alike: the build strips them all.
TEST(ModuleTest, NoModuleSetsOneWorkgroupSizeForAllItsKernels) {
  for (Module m : Module::kAll) {
    for (const Instruction& i : instructions(m.words())) {
      EXPECT_FALSE(i.opcode == kOpDecorate && i.words.size() == 4 && i.words[2] == 11u && i.words[3] == 25u)
          << m.label();
    }
  }
}

TEST(ModuleTest, CullListsItsElevenKernelsInOrder) {
  EXPECT_THAT(Module(Module::cull).entry_points(),
              ElementsAre("upload_ships", "upload_placed", "cull_ships", "cull_placed", "cull_missiles", "aim",
                          "count", "scan", "bases", "place_draws", "scatter"));
  EXPECT_THAT(Module(Module::smoke).entry_points().front(), "expand::clear");
  std::vector<std::string> labels;
  for (Module m : Module::kAll) labels.emplace_back(m.label());
  EXPECT_THAT(labels, ElementsAre("cull", "effects", "impostor", "lights", "mesh", "missiles", "overlay", "post",
                                  "rounds", "sky", "smoke", "trails"));
}

}  // namespace
}  // namespace vey_render::shader
