// The in-match UI's input queue: raw motions in a row become one.
#include <gtest/gtest.h>

#include "vey-client/src/play/ui/ui.hpp"

namespace vey_client::play::ui {
namespace {

// Feeds one Ui a run of inputs and checks the queue as a whole, then empties it. A raw motion is
// added to the queue's last entry only when that entry is also a raw motion, so a pointer move or
// a key change starts a new sum and order is kept.
TEST(UiInput, RawMotionsInARowAreSummedAndAPointerMoveKeepsThemApart) {
  Ui ui = Ui::at({0, 0, 0});
  ui.input(pass::RawMotion{1, 2});
  ui.input(pass::RawMotion{3, -5});
  ui.input(pass::PointerMoved{10, 10});
  ui.input(pass::RawMotion{0.5f, 0.5f});
  ui.input(pass::RawMotion{0.25f, 0});
  ui.input(pass::KeyChanged{keys::KeyCode::KeyW, true});
  ui.input(pass::RawMotion{7, 7});
  EXPECT_EQ(ui.inputs(), (std::vector<pass::UiInput>{pass::RawMotion{4, -3}, pass::PointerMoved{10, 10},
                                                     pass::RawMotion{0.75f, 0.5f},
                                                     pass::KeyChanged{keys::KeyCode::KeyW, true},
                                                     pass::RawMotion{7, 7}}));
  ui.drop_inputs();
  EXPECT_TRUE(ui.inputs().empty());
}

}  // namespace
}  // namespace vey_client::play::ui
