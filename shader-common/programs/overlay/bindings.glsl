// The records of the "overlay" programs: the view and overlay params uniforms, the mark row and
// the glyph quad. Each program declares the bind groups of its own pipeline layout.
#extension GL_GOOGLE_include_directive : require

// The `View` record read through std140: the view-projection, its inverse, the viewport and its
// reciprocal, then word 36 the near distance, words 40–42 the camera's grid position, 43 the tick.
#define OVERLAY_VIEW_BLOCK(SET, BINDING)                         \
  layout(std140, set = SET, binding = BINDING) uniform ViewBlock { \
    mat4 view_projection;                                        \
    mat4 view_inverse;                                           \
    vec4 viewport_size;                                          \
    vec4 near_words;                                             \
    ivec4 camera_grid;                                           \
    vec4 time_words;                                             \
  } view;

// "overlay params" (240 bytes), word for word as the pass writes them.
#define OVERLAY_PARAMS_BLOCK(SET, BINDING)                                \
  layout(std140, set = SET, binding = BINDING) uniform ParamsBlock {      \
    ivec4 target_a;                                                       \
    uvec4 target_b;                                                       \
    uvec4 styles[3];                                                      \
    vec4 viewport;                                                        \
    vec4 depth_rect;                                                      \
    int owner;                                                            \
    uint team;                                                            \
    uint ship_rows;                                                       \
    uint item_count;                                                      \
    uint class_rows;                                                      \
    uint switches;                                                        \
    float leader_time;                                                    \
    float animation_time;                                                 \
    uint mark_capacity;                                                   \
    uint srgb;                                                            \
    uint chain_rows;                                                      \
    float pixel_scale;                                                    \
    vec4 planes[5];                                                       \
  } params;

// The 176-byte label params: fields, then the word offsets of the label arena's sections.
#define OVERLAY_LABEL_PARAMS_BLOCK(SET, BINDING)                                                   \
  layout(std140, set = SET, binding = BINDING) uniform LabelParamsBlock {                          \
    vec2 origin;                                                                                   \
    uint cells_x;                                                                                  \
    uint cells_y;                                                                                  \
    float join_px, hold_px, line_px, drop_px, dt, fade_s, leader_px;                               \
    uint box_rgba;                                                                                 \
    vec2 atlas_size;                                                                               \
    uint flags, rect_count, box_quads, text_quads, capacity, text_count;                           \
    uint ship_numbers_at, own_flags_at, mark_offsets_at, glyph_table_at, text_table_at, codes_at;  \
    uint rects_at, spare_13, alpha_at, cell_counts_at, cell_starts_at, cell_cursors_at, sorted_at; \
    uint records_at, ping_at, pong_at, groups_at, glyph_counters_at, total_words, chunk_sums_at;   \
    uint focus, ship_labels, label_count, timers_at;                                               \
  } labels;

// One mark (64 bytes): head word (kind, flags, quads), colour, width, depth reach, then P with a,
// Q with b, R with c.
struct Mark {
  uint head;
  uint rgba;
  float width;
  float reach;
  vec4 p;
  vec4 q;
  vec4 r;
};

// One glyph quad (64 bytes).
struct GlyphQuad {
  vec4 position_radius;
  vec4 offset_size;
  vec4 atlas;
  uint rgba;
  uint flags;
  uint spare_0;
  uint spare_1;
};

const float kOverlayPi = 3.14159265358979;
const float kOverlayOmega = 5.7119865;  // 2π ÷ 1.1 s
const uint kMarkDashed = 1u;
const uint kMarkNeverDimmed = 2u;
const uint kMarkPulsing = 4u;
const uint kMarkFilled = 8u;
const uint kMarkBlinking = 16u;
const uint kMarkShortDashes = 32u;
const uint kJoinPrevious = 1u << 16;
const uint kJoinCutEnd = 1u << 17;

float dash_period(uint flags) { return (flags & kMarkShortDashes) != 0u ? 6.0 : 10.0; }

// sRGB-encoded channels to linear.
vec3 srgb_to_linear(vec3 c) {
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}
