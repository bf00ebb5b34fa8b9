#pragma once
// How a material and an engine plume look: records of 32-bit floats, each read with its range
// (a zero-to-one or at-least-zero number; anything else, NaN included, makes the root `Refused`).
// What each number means belongs to the renderer; this file only reads and carries them.
#include <array>

#include "vey-asset/src/root.hpp"

namespace vey_asset::look {

// Ten numbers: seven in [0, 1], one at least 0, two in [0, 1].
struct MaterialLook {
  std::array<float, 10> numbers;
  bool operator==(const MaterialLook&) const = default;
};

// Five numbers: three in [0, 1], then two at least 0.
struct PlumeLook {
  std::array<float, 5> numbers;
  bool operator==(const PlumeLook&) const = default;
};

}  // namespace vey_asset::look

namespace vey_asset::root {
template <>
struct Codec<look::MaterialLook> {
  static Result<look::MaterialLook> read(Reader& r);
};
template <>
struct Codec<look::PlumeLook> {
  static Result<look::PlumeLook> read(Reader& r);
};
}  // namespace vey_asset::root
