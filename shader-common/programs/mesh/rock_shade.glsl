// The rock material's projection of its two textures at the base and detail tile lengths.
struct RockSurface {
  vec3 u;
  vec3 v;
  vec3 albedo;
  vec2 base_normal;  // red and green of the normal map at the base tiling
  vec2 detail_normal;
};

RockSurface rock_surface(vec3 n) {
  RockSurface s;
  rock_frame(n, s.u, s.v);
  Int3 grid;
  grid.x = camera.camera_grid.x;
  grid.y = camera.camera_grid.y;
  grid.z = camera.camera_grid.z;
  vec2 base_uv = rock_uv(grid, rock.length_a, world_position, s.u, s.v);
  vec2 detail_uv = rock_uv(rock_detail_camera(grid), rock.length_b, world_position, s.u, s.v);
  vec2 base_dx = gradient_x(base_uv);
  vec2 base_dy = gradient_y(base_uv);
  vec2 detail_dx = gradient_x(detail_uv);
  vec2 detail_dy = gradient_y(detail_uv);
  vec3 base = textureGrad(sampler2D(rock_base, material_sampler), base_uv, base_dx, base_dy).rgb;
  vec3 detail = textureGrad(sampler2D(rock_base, material_sampler), detail_uv, detail_dx, detail_dy).rgb;
  s.base_normal = textureGrad(sampler2D(rock_normal, material_sampler), base_uv, base_dx, base_dy).rg;
  s.detail_normal = textureGrad(sampler2D(rock_normal, material_sampler), detail_uv, detail_dx, detail_dy).rg;
  s.albedo = rock_albedo(base, detail, rock.value);
  return s;
}
