/*
 * Works out an entry point's descriptor bindings from the module's words alone. `resources` finds
 * the entry point, has `read_facts` index the module's types, constants, variables and decorations
 * by id, then follows each interface id from variable to pointer to pointee type. `describe` turns
 * the last step into a kind and an element count. Lookups that fail yield null or an empty
 * optional, which the next step accepts.
 */
#include "vey-render/src/shader/resources.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "vey-render/src/shader/instructions.hpp"

namespace vey_render::shader {

namespace {

constexpr std::uint16_t kOpTypeImage = 25;
constexpr std::uint16_t kOpTypeSampler = 26;
constexpr std::uint16_t kOpTypeSampledImage = 27;
constexpr std::uint16_t kOpTypeArray = 28;
constexpr std::uint16_t kOpTypeRuntimeArray = 29;
constexpr std::uint16_t kOpTypeStruct = 30;
constexpr std::uint16_t kOpTypePointer = 32;
constexpr std::uint16_t kOpConstant = 43;
constexpr std::uint16_t kOpVariable = 59;
constexpr std::uint32_t kDecorationBufferBlock = 3;
constexpr std::uint32_t kDecorationBinding = 33;
constexpr std::uint32_t kDecorationDescriptorSet = 34;
constexpr std::uint32_t kStorageUniformConstant = 0;
constexpr std::uint32_t kStorageUniform = 2;
constexpr std::uint32_t kStorageStorageBuffer = 12;

// The stored instructions are views into the module, so these facts must not outlive its words.
struct Facts {
  std::unordered_map<std::uint32_t, Instruction> defined;  // result id → its type or constant
  std::unordered_map<std::uint32_t, std::uint32_t> set, binding;
  std::unordered_map<std::uint32_t, bool> buffer_block;
};

// Truncated instructions are handled here: a missing operand reads as empty instead of past the
// end.
std::optional<std::uint32_t> word(const Instruction& i, std::size_t at) {
  if (at >= i.words.size()) return std::nullopt;
  return i.words[at];
}

// Collects the whole module before anything is looked up, so the order of definitions and
// decorations does not matter. A repeated id keeps its last definition.
Facts read_facts(std::span<const std::uint32_t> module) {
  Facts facts;
  for (const Instruction& i : instructions(module)) {
    switch (i.opcode) {
      case kOpDecorate: {
        const auto target = word(i, 1), decoration = word(i, 2), value = word(i, 3);
        if (!target || !decoration) break;
        if (*decoration == kDecorationBufferBlock) facts.buffer_block[*target] = true;
        if (*decoration == kDecorationDescriptorSet && value) facts.set[*target] = *value;
        if (*decoration == kDecorationBinding && value) facts.binding[*target] = *value;
        break;
      }
      case kOpTypeImage: case kOpTypeSampler: case kOpTypeSampledImage: case kOpTypeArray:
      case kOpTypeRuntimeArray: case kOpTypeStruct: case kOpTypePointer:
        if (auto id = word(i, 1)) facts.defined[*id] = i;
        break;
      case kOpConstant: case kOpVariable:
        // Constants and variables carry their result type in word 1 and their own id in word 2,
        // whereas types carry their id in word 1.
        if (auto id = word(i, 2)) facts.defined[*id] = i;
        break;
      default:
        break;
    }
  }
  return facts;
}

const Instruction* find(const Facts& facts, std::optional<std::uint32_t> id) {
  if (!id) return nullptr;
  const auto it = facts.defined.find(*id);
  return it == facts.defined.end() ? nullptr : &it->second;
}

// The kind and element count of a variable of `storage` class whose pointee is `type`.
Resource describe(const Facts& facts, std::uint32_t storage, const Instruction* type) {
  Resource r;
  if (type && (type->opcode == kOpTypeArray || type->opcode == kOpTypeRuntimeArray)) {
    // The 0 stays for a runtime array, and for a length that is not a plain OpConstant, such as a
    // specialization constant.
    r.count = 0;
    if (type->opcode == kOpTypeArray) {
      // The array's word 3 is the id of its length, not the length itself. For eight textures it
      // names an OpConstant whose word 3 holds 8.
      if (const Instruction* length = find(facts, word(*type, 3)); length && length->opcode == kOpConstant) {
        r.count = word(*length, 3).value_or(0);
      }
    }
    // Steps to the element type, so the kind is judged by what the array holds. Only one array
    // level is unwrapped.
    type = find(facts, word(*type, 2));
  }
  if (!type) return r;
  if (storage == kStorageStorageBuffer) {
    r.kind = ResourceKind::Storage;
  } else if (storage == kStorageUniform) {
    const auto id = word(*type, 1);
    // A Uniform-class block decorated BufferBlock is the older SPIR-V way to declare a storage
    // buffer.
    r.kind = id && facts.buffer_block.contains(*id) ? ResourceKind::Storage : ResourceKind::Uniform;
  } else if (storage == kStorageUniformConstant) {
    if (type->opcode == kOpTypeImage) r.kind = ResourceKind::SampledTexture;
    if (type->opcode == kOpTypeSampler) r.kind = ResourceKind::Sampler;
  }
  return r;
}

}  // namespace

std::vector<Resource> resources(std::span<const std::uint32_t> module, std::string_view entry_point_name) {
  std::vector<Resource> found;
  std::optional<Instruction> entry;
  for (const Instruction& i : instructions(module)) {
    if (i.opcode == kOpEntryPoint && shader::entry_point(i) == entry_point_name) {
      entry = i;
      break;
    }
  }
  if (!entry) return found;
  const Facts facts = read_facts(module);
  // The interface ids follow the name's words.
  const std::size_t first_id = kEntryPointNameWord + entry_point_name.size() / 4 + 1;
  for (std::size_t w = first_id; w < entry->words.size(); ++w) {
    const std::uint32_t id = entry->words[w];
    const Instruction* variable = find(facts, id);
    // Stage inputs, outputs and other globals share the interface list; lacking a set or a
    // binding, they are passed over here.
    if (!variable || variable->opcode != kOpVariable || !facts.set.contains(id) || !facts.binding.contains(id)) continue;
    const Instruction* pointer = find(facts, word(*variable, 1));
    if (!pointer || pointer->opcode != kOpTypePointer) continue;
    // A missing storage class becomes ~0, which equals none of the classes tested, so the kind
    // stays `Unknown`.
    Resource r = describe(facts, word(*pointer, 2).value_or(~0u), find(facts, word(*pointer, 3)));
    r.set = facts.set.at(id);
    r.binding = facts.binding.at(id);
    found.push_back(r);
  }
  std::ranges::sort(found, {}, [](const Resource& r) { return std::pair(r.set, r.binding); });
  return found;
}

}  // namespace vey_render::shader
