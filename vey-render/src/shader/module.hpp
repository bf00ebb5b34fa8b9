#pragma once
// The twelve GPU modules carried in the program, in the loader's order. The order is part of the
// pipeline cache's build key, so it never changes.
//
//   for (Module m : Module::all) device.create_shader_module(m.label(), m.words());
//   Module(Module::cull).entry_points()   // {"upload_ships", …, "scatter"}
//
// Each module is one SPIR-V 1.5 module linked from one program per entry point (see the build's
// `vey_shaders` PROGRAMS mode and shader-common/programs/).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vey_render::shader {

class Module {
 public:
  enum Id : std::uint8_t { cull, effects, impostor, lights, mesh, missiles, overlay, post, rounds, sky, smoke, trails };
  static constexpr std::size_t kCount = 12;
  static const std::array<Module, kCount> kAll;

  constexpr Module(Id id) : id_(id) {}  // NOLINT: a module is its id
  [[nodiscard]] constexpr Id id() const { return id_; }
  [[nodiscard]] constexpr std::size_t index() const { return id_; }
  // The lower-case name: the shader module's label.
  [[nodiscard]] std::string_view label() const;
  // The whole module, header included.
  [[nodiscard]] std::span<const std::uint32_t> words() const;
  // The names of its entry points, in the order of its OpEntryPoint instructions.
  [[nodiscard]] std::vector<std::string> entry_points() const;

  friend constexpr bool operator==(Module, Module) = default;

 private:
  Id id_;
};

}  // namespace vey_render::shader
