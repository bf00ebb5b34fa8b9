// The system cursor: which window calls a frame's request makes, in which order, and how often a
// refused grab or move is warned about; the toolkit's icons on the window.
#include "vey-client/src/play/ui_step/system_cursor.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "vey-common/tests/logging/capture.hpp"

namespace vey_client::play::ui_step {
namespace {

using os::event_loop::CursorError;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;

// A window that writes down every cursor call and refuses grabs or moves when told to.
class FakeCursorWindow final : public CursorWindow {
 public:
  // The call is written down before it is refused, so tests see refused calls in the list as well.
  std::expected<void, CursorError> set_cursor_grab(GrabMode mode) override {
    calls.push_back(mode == GrabMode::Locked ? "grab locked" : "grab none");
    if (refuse_grab) return std::unexpected(os::event_loop::cursor_error::Refused{"no grab here"});
    return {};
  }
  void set_cursor_icon(WindowIcon icon) override { calls.push_back("icon " + std::to_string(int(icon))); }
  void set_cursor_visible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
  std::expected<void, CursorError> set_cursor_position(double x, double y) override {
    // The cast drops any fraction, so the positions in these tests are whole numbers.
    calls.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    if (refuse_move) return std::unexpected(os::event_loop::cursor_error::Refused{"no move here"});
    return {};
  }

  // Holds the calls in the order they came, which is what the tests compare; they clear it between
  // steps to see one step's calls alone.
  std::vector<std::string> calls;
  bool refuse_grab = false;
  bool refuse_move = false;
};

constexpr ui::CursorRequest kDragging{.restore = std::nullopt, .grab = true, .visible = false};
constexpr ui::CursorRequest kDragEnd{.restore = ui::Point{120.0f, 80.0f}, .grab = false, .visible = true};

// Reads each captured log line as JSON and returns the fields of those with exactly this message,
// so that other warnings do not upset the counts.
std::vector<nlohmann::json> cursor_warnings(const CapturedOnThisThread& captured, std::string_view message) {
  std::vector<nlohmann::json> found;
  for (const std::string& line : captured.lines()) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) found.push_back(event["fields"]);
  }
  return found;
}

// Follows one drag from start to end on the same cursor, since each step's calls depend on the
// state the step before left behind.
TEST(SystemCursor, ADragGrabsAndHidesThenReleasesMovesBackAndShowsInThatOrder) {
  FakeCursorWindow window;
  SystemCursor cursor;
  cursor.apply(window, kDragging);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"grab locked", "hide"}));
  EXPECT_TRUE(cursor.grabbed());
  EXPECT_FALSE(cursor.visible());

  window.calls.clear();
  cursor.apply(window, kDragging);
  EXPECT_TRUE(window.calls.empty()) << "a request equal to the state makes no call";

  // The grab is released before the move, and the pointer is shown last, so it appears only once
  // it is back at its old place.
  cursor.apply(window, kDragEnd);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"grab none", "move 120 80", "show"}));

  window.calls.clear();
  cursor.apply(window, ui::kFreeCursor);
  EXPECT_TRUE(window.calls.empty()) << "free and shown, as it started";
  // Apart from the restore point this request equals the free cursor, so the move is the only
  // call.
  cursor.apply(window, ui::CursorRequest{.restore = ui::Point{3, 4}});
  EXPECT_EQ(window.calls, (std::vector<std::string>{"move 3 4"})) << "a restore moves even when nothing else changes";
}

// The cursor keeps the state that was asked for, not the one the window granted. If a refused grab
// counted as not grabbed, the end of the drag would make no release call.
TEST(SystemCursor, ARefusedGrabIsWarnedAboutOnceARunAndStillCountsAsGrabbed) {
  FakeCursorWindow window;
  window.refuse_grab = true;
  SystemCursor cursor;
  const CapturedOnThisThread captured(Level::Warn);
  cursor.apply(window, kDragging);
  EXPECT_TRUE(cursor.grabbed()) << "so that the drag's end asks for the release";
  cursor.apply(window, ui::kFreeCursor);
  // The release is asked for although the grab was refused, and hiding and showing go on as usual.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"grab locked", "hide", "grab none", "show"}));
  cursor.apply(window, kDragging);
  cursor.apply(window, ui::kFreeCursor);

  const auto grabs = cursor_warnings(captured, kGrabFailed);
  // Two drags make two refused locks and two refused releases; only the first of the four is
  // logged.
  ASSERT_EQ(grabs.size(), 1u) << "four refused grabs, one warning";
  // The mode and the error are logged as strings that themselves hold JSON, so they are parsed a
  // second time. Locked shows that the warning came from the first call.
  EXPECT_EQ(nlohmann::json::parse(grabs[0]["mode"].get<std::string>()), "Locked");
  EXPECT_EQ(nlohmann::json::parse(grabs[0]["error"].get<std::string>()),
            nlohmann::json::parse(R"({"Refused":{"message":"no grab here"}})"));
}

TEST(SystemCursor, ARefusedMoveIsWarnedAboutEachTime) {
  FakeCursorWindow window;
  window.refuse_move = true;
  SystemCursor cursor;
  const CapturedOnThisThread captured(Level::Warn);
  cursor.apply(window, kDragEnd);
  // The cursor is already free and shown, so the move is the only call each time, and the same
  // restore point is tried again.
  cursor.apply(window, kDragEnd);
  const auto moves = cursor_warnings(captured, kMoveFailed);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(moves[1]["error"].get<std::string>()),
            nlohmann::json::parse(R"({"Refused":{"message":"no move here"}})"));
  // The refused move leaves the rest of the request in force.
  EXPECT_TRUE(cursor.visible());
}

// The cursor remembers the last toolkit icon and calls the window only when a new one arrives, so
// the second Grabbing below makes no call.
TEST(SystemCursor, TheToolkitsIconReachesTheWindowOnceAndMapsOntoTheWindowsIcons) {
  FakeCursorWindow window;
  SystemCursor cursor;
  cursor.show_icon(window, ToolkitIcon::Default);
  EXPECT_TRUE(window.calls.empty()) << "the window starts with the default arrow";
  cursor.show_icon(window, ToolkitIcon::Grabbing);
  cursor.show_icon(window, ToolkitIcon::Grabbing);
  // Hidden has no window icon of its own and gives the default arrow. No hide call is made:
  // visibility goes through apply alone.
  cursor.show_icon(window, ToolkitIcon::Hidden);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"icon " + std::to_string(int(WindowIcon::Grabbing)),
                                                    "icon " + std::to_string(int(WindowIcon::Default))}));
  EXPECT_EQ(cursor.icon(), ToolkitIcon::Hidden) << "the toolkit's icon is kept, not the window's";

  // ResizeAll, NotAllowed and Hidden have no counterpart here and fall back to the default arrow.
  const std::pair<ToolkitIcon, WindowIcon> mapping[] = {
      {ToolkitIcon::Default, WindowIcon::Default},         {ToolkitIcon::PointingHand, WindowIcon::Pointer},
      {ToolkitIcon::Text, WindowIcon::Text},               {ToolkitIcon::Grab, WindowIcon::Grab},
      {ToolkitIcon::Grabbing, WindowIcon::Grabbing},       {ToolkitIcon::ResizeHorizontal, WindowIcon::EwResize},
      {ToolkitIcon::ResizeNeSw, WindowIcon::NeswResize},   {ToolkitIcon::ResizeNwSe, WindowIcon::NwseResize},
      {ToolkitIcon::ResizeVertical, WindowIcon::NsResize}, {ToolkitIcon::ResizeAll, WindowIcon::Default},
      {ToolkitIcon::NotAllowed, WindowIcon::Default},      {ToolkitIcon::Hidden, WindowIcon::Default},
  };
  for (const auto& [toolkit, shown] : mapping) EXPECT_EQ(window_icon(toolkit), shown) << int(toolkit);
  // SDL's system cursors have one hand and no open or closed one, so Grab and Grabbing share it.
  EXPECT_EQ(os::event_loop::sdl_system_cursor(WindowIcon::Grab), SDL_SYSTEM_CURSOR_HAND);
  EXPECT_EQ(os::event_loop::sdl_system_cursor(WindowIcon::Grabbing), SDL_SYSTEM_CURSOR_HAND);
  EXPECT_EQ(os::event_loop::sdl_system_cursor(WindowIcon::EwResize), SDL_SYSTEM_CURSOR_SIZEWE);
}

}  // namespace
}  // namespace vey_client::play::ui_step
