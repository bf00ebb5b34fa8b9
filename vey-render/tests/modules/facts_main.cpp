// Prints, as JSON, what the program believes about its GPU modules: each module's entry points as
// `Module::entry_points` reads them, and the byte offset of every member of the shared records as
// the C++ compiler lays them out. modules_test.py compares both with spirv-dis's view of the
// embedded modules.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "shader-common/src/missile.hpp"
#include "shader-common/src/missiles.hpp"
#include "shader-common/src/overlay.hpp"
#include "shader-common/src/post.hpp"
#include "shader-common/src/view.hpp"
#include "vey-render/src/shader/module.hpp"

namespace {

namespace sc = vey_shader_common;

// One line of the offset table. Both strings are literals made by `VEY_MEMBER`, so the pointers
// stay valid for the whole run and nothing has to free them.
struct Member {
  const char* record;
  const char* name;
  // Bytes from the start of the record to the member's first byte; for an array or a nested
  // record, that is where its first element or member begins.
  std::size_t offset;
};

// Builds the entry from the bare names, so `VEY_MEMBER(View, near)` gives "View", "near" and the
// offset of `sc::View::near`. The printed name has no namespace, and it follows the C++ spelling:
// a renamed member stops this from compiling until its entry is renamed too, and the new name then
// reaches the output. A member added to a record gets no such prompt, and is printed only once it
// has an entry of its own.
#define VEY_MEMBER(Record, name) Member{#Record, #name, offsetof(sc::Record, name)}

// The offsetof table of the records the modules declare. (The near words reach the cull as two words
// of its std140 parameters, not as a record of their own; the label params reach the overlay
// programs as the named words of a std140 uniform block, whose scalars sit at the record's offsets;
// the cull parameters reach the cull, lights and smoke programs as std140 vec4 words, never as a
// record.)
const std::vector<Member> kMembers{
    VEY_MEMBER(Int3, x), VEY_MEMBER(Int3, y), VEY_MEMBER(Int3, z),
    VEY_MEMBER(Float3, x), VEY_MEMBER(Float3, y), VEY_MEMBER(Float3, z),
    VEY_MEMBER(Float4, x), VEY_MEMBER(Float4, y), VEY_MEMBER(Float4, z), VEY_MEMBER(Float4, w),
    VEY_MEMBER(GridPos, x), VEY_MEMBER(GridPos, y), VEY_MEMBER(GridPos, z),
    VEY_MEMBER(Orientation, components), VEY_MEMBER(Orientation, largest),
    VEY_MEMBER(View, view_projection), VEY_MEMBER(View, inverse), VEY_MEMBER(View, viewport),
    VEY_MEMBER(View, viewport_reciprocal), VEY_MEMBER(View, near), VEY_MEMBER(View, reserved_0),
    VEY_MEMBER(View, origin), VEY_MEMBER(View, tick), VEY_MEMBER(View, fraction), VEY_MEMBER(View, reserved_1),
    VEY_MEMBER(ShipRow, position), VEY_MEMBER(ShipRow, start_tick), VEY_MEMBER(ShipRow, velocity),
    VEY_MEMBER(ShipRow, kind_word), VEY_MEMBER(ShipRow, acceleration), VEY_MEMBER(ShipRow, smoothing_tick),
    VEY_MEMBER(ShipRow, orientation), VEY_MEMBER(ShipRow, angular_velocity), VEY_MEMBER(ShipRow, smoothing_fraction),
    VEY_MEMBER(ShipRow, angular_acceleration), VEY_MEMBER(ShipRow, live), VEY_MEMBER(ShipRow, smoothing_offset),
    VEY_MEMBER(ShipRow, identity_word),
    VEY_MEMBER(Pose, position), VEY_MEMBER(Pose, rotation),
    VEY_MEMBER(LightParams, light_count), VEY_MEMBER(LightParams, ship_rows), VEY_MEMBER(LightParams, missile_rows),
    VEY_MEMBER(LightParams, ship_and_placed_rows), VEY_MEMBER(LightParams, firing_rows), VEY_MEMBER(LightParams, reserved),
    VEY_MEMBER(LightParams, viewport_origin_x), VEY_MEMBER(LightParams, viewport_origin_y),
    VEY_MEMBER(LightParams, light_block),
    VEY_MEMBER(RockParams, length_a), VEY_MEMBER(RockParams, length_b), VEY_MEMBER(RockParams, reserved),
    VEY_MEMBER(RockParams, value),
    VEY_MEMBER(Gt7, peak), VEY_MEMBER(Gt7, peak_intensity), VEY_MEMBER(Gt7, shoulder_limit), VEY_MEMBER(Gt7, shoulder_scale),
    VEY_MEMBER(Gt7, shoulder_rate), VEY_MEMBER(Gt7, reserved0), VEY_MEMBER(Gt7, reserved1), VEY_MEMBER(Gt7, reserved2),
    VEY_MEMBER(Anchor, signed_words), VEY_MEMBER(Anchor, words),
    VEY_MEMBER(OverlayStyle, word_1), VEY_MEMBER(OverlayStyle, value), VEY_MEMBER(OverlayStyle, word_2),
    VEY_MEMBER(OverlayStyle, word_3),
    VEY_MEMBER(OverlayItem, anchor), VEY_MEMBER(OverlayItem, second_anchor), VEY_MEMBER(OverlayItem, values),
    VEY_MEMBER(OverlayItem, item_kind), VEY_MEMBER(OverlayItem, style), VEY_MEMBER(OverlayItem, progress),
    VEY_MEMBER(OverlayItem, value), VEY_MEMBER(OverlayItem, item_flags), VEY_MEMBER(OverlayItem, reserved),
    VEY_MEMBER(RibbonLook, values), VEY_MEMBER(RibbonLook, words),
    VEY_MEMBER(MissileFlight, boost_s), VEY_MEMBER(MissileFlight, boost_acceleration),
    VEY_MEMBER(MissileFlight, cruise_acceleration), VEY_MEMBER(MissileFlight, cruise_lateral_limit),
    VEY_MEMBER(MissileFlight, cruise_gain), VEY_MEMBER(MissileFlight, terminal_range_m), VEY_MEMBER(MissileFlight, drag),
    VEY_MEMBER(MissileFlight, fuze_m), VEY_MEMBER(MissileFlight, lifetime_s), VEY_MEMBER(MissileFlight, spent_grace_s),
    VEY_MEMBER(MissileFlight, eject_mps), VEY_MEMBER(MissileFlight, rise_s), VEY_MEMBER(MissileFlight, rise_acceleration),
    VEY_MEMBER(MissileFlight, null_time_constant_s),
    VEY_MEMBER(MissileRow, position), VEY_MEMBER(MissileRow, row_tick), VEY_MEMBER(MissileRow, velocity),
    VEY_MEMBER(MissileRow, phase), VEY_MEMBER(MissileRow, step_offset), VEY_MEMBER(MissileRow, fuel),
    VEY_MEMBER(MissileRow, start_tick), VEY_MEMBER(MissileRow, expiry_tick), VEY_MEMBER(MissileRow, chain_word),
    VEY_MEMBER(MissileRow, has_motion), VEY_MEMBER(MissileRow, launcher_position), VEY_MEMBER(MissileRow, reserved_b),
    VEY_MEMBER(MissileRow, launcher_velocity), VEY_MEMBER(MissileRow, reserved_c),
    VEY_MEMBER(MissileRow, launcher_orientation), VEY_MEMBER(MissileRow, angular_velocity),
    VEY_MEMBER(MissileRow, reserved_d), VEY_MEMBER(MissileRow, semi_axes), VEY_MEMBER(MissileRow, reserved_e),
    VEY_MEMBER(MissileRow, wrap_axis), VEY_MEMBER(MissileRow, reserved_f),
    VEY_MEMBER(ChainRow, target), VEY_MEMBER(ChainRow, flight), VEY_MEMBER(ChainRow, target_word),
    VEY_MEMBER(ChainRow, target_kind), VEY_MEMBER(ChainRow, origin), VEY_MEMBER(ChainRow, team),
    VEY_MEMBER(ChainRow, kind_word), VEY_MEMBER(ChainRow, member_base), VEY_MEMBER(ChainRow, member_rows),
    VEY_MEMBER(ChainRow, reserved),
    VEY_MEMBER(MissilePatch, slot), VEY_MEMBER(MissilePatch, kind), VEY_MEMBER(MissilePatch, blast_slot),
    VEY_MEMBER(MissilePatch, tick),
    VEY_MEMBER(BlastRow, position), VEY_MEMBER(BlastRow, tick), VEY_MEMBER(BlastRow, chain_word),
    VEY_MEMBER(BlastRow, kind), VEY_MEMBER(BlastRow, reserved),
    VEY_MEMBER(VolleySum, mean_offset), VEY_MEMBER(VolleySum, count), VEY_MEMBER(VolleySum, mean_velocity),
    VEY_MEMBER(VolleySum, reserved),
    VEY_MEMBER(RoundLatch, start), VEY_MEMBER(RoundLatch, number_word), VEY_MEMBER(RoundLatch, velocity),
    VEY_MEMBER(RoundLatch, generation),
};

}  // namespace

// Builds one JSON object in memory and prints it at the end. "modules" maps each label to an array
// of entry point names, and "offsets" is an array of [record, member, offset] triples. Nothing is
// judged here: the exit code is 0 whatever the facts are, and a mismatch is for the script that
// reads them to find. Names go in without escaping, so a label or entry point must hold no quote,
// backslash or control character.
int main() {
  std::string out = "{\"modules\":{";
  // True until the first element of the current list is written; each later element brings its own
  // leading comma, because JSON allows no trailing one.
  bool first = true;
  for (vey_render::shader::Module m : vey_render::shader::Module::kAll) {
    // The label becomes an object key, so labels have to differ: Python's json keeps only the last
    // of two equal keys. The `std::string` around the label also makes the `+` a string
    // concatenation, whatever type the label has.
    out += (first ? "\"" : ",\"") + std::string(m.label()) + "\":[";
    first = false;
    // Starts afresh for each module, so every inner array opens without a comma. Two entry points
    // a and b give ["a","b"], and a module with none gives [].
    bool first_entry = true;
    for (const auto& name : m.entry_points()) {
      out += (first_entry ? "\"" : ",\"") + name + "\"";
      first_entry = false;
    }
    out += "]";
  }
  // Closes the modules object before the array opens, which makes the two siblings in the outer
  // object.
  out += "},\"offsets\":[";
  // The module loop has left this false; without the reset the array would open as [, and the
  // whole output would fail to parse.
  first = true;
  // Triples come out in table order, and the record's name is repeated in each, so a reader can
  // group them without relying on that order.
  for (const Member& m : kMembers) {
    // The offset is written without quotes and so reads back as a number. The separator is wrapped
    // in `std::string` because two plain character pointers cannot be added.
    out += std::string(first ? "" : ",") + "[\"" + m.record + "\",\"" + m.name + "\"," + std::to_string(m.offset) + "]";
    first = false;
  }
  // Ends the offsets array and the outer object; the newline is written by hand because `fputs`
  // adds none.
  out += "]}\n";
  // The only write to stdout, made once the text is complete, so an exception thrown while reading
  // a module leaves no half-written JSON behind.
  std::fputs(out.c_str(), stdout);
  return 0;
}
