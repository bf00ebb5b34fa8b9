/*
 * Prepares tone curve constants and sky lighting coefficients on the CPU, calling the maths in
 * post.hpp that the shaders share.
 */
#include "shader-common/src/post.hpp"

namespace vey_shader_common {

Gt7 Gt7::make(float peak_cd_m2) {
  const float p = peak_cd_m2 / 100.0f;
  Gt7 g{};
  g.peak = p;
  g.peak_intensity = ictcp(vec3(p)).x;
  g.shoulder_limit = 1.1853333f * p;
  // This scale makes the shoulder meet the toe at t = 0.444p: the exponents cancel there, leaving
  // 1.1853333p − 0.7413333p = 0.444p.
  g.shoulder_scale = exp(0.5989209f) * (-0.7413333f * p);
  g.shoulder_rate = -1.0f / (0.7413333f * p);
  return g;
}

namespace sky {

std::array<vec3, 9> sh_project(std::span<const std::uint32_t> texels, uint width, uint height) {
  std::array<vec3, 9> sh{};
  // Dividing avoids a width × height product that could wrap, and the zero test must come first to
  // guard the division.
  if (width == 0 || height == 0 || texels.size() / width < height) return sh;
  const float texel_angle = 6.2831855f / float(width) * (3.1415927f / float(height));
  for (uint i = 0; i < height; ++i) {
    const float v = (float(i) + 0.5f) / float(height);
    // Rows shrink towards the poles by the sine of the polar angle, so the weights sum to about
    // 4π, the whole sphere.
    const float weight = sin(v * 3.1415927f) * texel_angle;
    for (uint j = 0; j < width; ++j) {
      const float u = (float(j) + 0.5f) / float(width);
      const vec3 d = equirect_direction(u, v);
      const vec3 colour = unpack_sky_texel(texels[std::size_t(i) * width + j]);
      const float basis[9] = {0.2820948f,
                              0.4886025f * d.y,
                              0.4886025f * d.z,
                              0.4886025f * d.x,
                              1.0925484f * d.x * d.y,
                              1.0925484f * d.y * d.z,
                              0.3153916f * (3.0f * d.z * d.z - 1.0f),
                              1.0925484f * d.x * d.z,
                              0.5462742f * (d.x * d.x - d.y * d.y)};
      for (int k = 0; k < 9; ++k) sh[k] += colour * (basis[k] * weight);
    }
  }
  return sh;
}

}  // namespace sky
}  // namespace vey_shader_common
