/*
 * Looks up each module's label and embedded words in one table, indexed by the module's id, and
 * reads its entry-point names by walking those words.
 */
#include "vey-render/src/shader/module.hpp"

#include "vey-render/src/shader/instructions.hpp"
#include "vey_gpu_modules.hpp"

namespace vey_render::shader {

namespace {

struct Embedded {
  std::string_view label;
  std::span<const std::uint32_t> (*words)();
};

// Rows must stand in the order of `Module::Id`, because `index()` is the subscript: `lights` is 3
// and so reads the fourth row. A swapped pair would still compile and give a module another's
// words.
constexpr std::array<Embedded, Module::kCount> kTable{{
    {"cull", embedded::cull},
    {"effects", embedded::effects},
    {"impostor", embedded::impostor},
    {"lights", embedded::lights},
    {"mesh", embedded::mesh},
    {"missiles", embedded::missiles},
    {"overlay", embedded::overlay},
    {"post", embedded::post},
    {"rounds", embedded::rounds},
    {"sky", embedded::sky},
    {"smoke", embedded::smoke},
    {"trails", embedded::trails},
}};

}  // namespace

const std::array<Module, Module::kCount> Module::kAll{cull,     effects, impostor, lights, mesh,  missiles,
                                                    overlay,  post,    rounds,   sky,    smoke, trails};

std::string_view Module::label() const { return kTable[index()].label; }

std::span<const std::uint32_t> Module::words() const { return kTable[index()].words(); }

std::vector<std::string> Module::entry_points() const {
  // Walked over a copy, as the words handed to the device are.
  const std::vector<std::uint32_t> copy(words().begin(), words().end());
  // Qualified because the member of the same name hides the free function.
  return shader::entry_points(copy);
}

}  // namespace vey_render::shader
