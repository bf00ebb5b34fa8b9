// The kept bindings follow every change of the preset or of a rebind, one edited in place among
// them, with the labels and clashes that bindings built afresh give.
#include "vey-client/src/play/ui/keys/kept_bindings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vey_client::play::ui::keys {
namespace {

TEST(KeptBindings, FollowEachChangeOfThePresetOrARebindAsFreshBindingsDo) {
  KeptBindings kept;
  Preset preset = Preset::WasdFriendly;
  std::vector<Rebind> rebinds{{"Stop", "KeyJ", false, false}, {"Lock", "KeyL", false, false}};
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const Bindings fresh = Bindings::of(preset, rebinds);
    EXPECT_EQ(kept.of(preset, rebinds), fresh);
    for (const Command command : kFullSet) {
      EXPECT_EQ(kept.label(command), fresh.label(command)) << text(command);
    }
    EXPECT_EQ(kept.of(preset, rebinds).clashes(), fresh.clashes());
  };
  check("first built");
  rebinds[1].key = "KeyJ";
  check("a key edited in place makes a clash");
  rebinds[1].shift = true;
  check("shift added in place ends it");
  rebinds[0].ctrl = true;
  check("ctrl added in place");
  rebinds.push_back({"Undo", "KeyU", false, false});
  check("a rebind added");
  rebinds.erase(rebinds.begin());
  check("a rebind dropped");
  preset = Preset::Mnemonic;
  check("another preset under the same rebinds");
  rebinds.clear();
  check("no rebind");
  EXPECT_EQ(kept.label(Command::select_ship(11)), std::nullopt);
}

}  // namespace
}  // namespace vey_client::play::ui::keys
