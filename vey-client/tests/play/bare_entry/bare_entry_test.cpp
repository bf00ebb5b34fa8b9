// The bare entry in a headless UI pass: which names Play accepts, by the button and by Enter in
// the field, what each view shows, and which view the play root's phase calls for.
#include "vey-client/src/play/bare_entry.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vey-client/src/play/ui/pass/ui_pass.hpp"
#include "vey-client/tests/play/picture/picture_fixture.hpp"

namespace vey_client::play::bare_entry {
namespace {

namespace proto = vey_protocol;
namespace seat = vey_protocol::seat;
namespace pt = picture::testing;
using ui::pass::UiInput;
using vey_protocol::Team;

// The entry in a toolkit of its own, one frame at a time, with the texts each frame showed.
struct Entry {
  struct Frame {
    std::optional<proto::PlayerName> name;
    std::string texts;  // what the toolkit rendered as text, as its log writes it
  };

  Frame frame(const BareView& view) {
    toolkit.begin({.width = 800, .height = 600, .pixels_per_point = 1.0f, .seconds = 1.0f / 60.0f});
    const std::filesystem::path log = std::filesystem::path(std::getenv("HOME")) / "bare-entry-texts.txt";
    std::filesystem::remove(log);
    // The toolkit's text log ends with the window that it was started before.
    ImGui::LogToFile(-1, log.c_str());
    Frame frame{entry.show(view), {}};
    ImGui::LogFinish();
    (void)toolkit.end();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    frame.texts = text.str();
    return frame;
  }
  // Runs frames with `view` until the queued inputs are taken, and gives the first name shown.
  std::optional<proto::PlayerName> frames(const BareView& view, int count) {
    std::optional<proto::PlayerName> first;
    for (int i = 0; i < count; ++i) {
      auto shown = frame(view);
      if (shown.name && !first) first = std::move(shown.name);
    }
    return first;
  }
  void push(UiInput input) { toolkit.inputs().push(input); }
  // Types the characters of a UTF-8 text, one input each.
  void type(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t c = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      push(ui::pass::Typed{c});
      i += length;
    }
  }
  void press(ui::keys::KeyCode key) {
    push(ui::pass::KeyChanged{key, true});
    push(ui::pass::KeyChanged{key, false});
  }
  // The middle of the Play button, the last item of the form laid out by the latest frame.
  ImVec2 play_button() const {
    const ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    EXPECT_NE(window, nullptr);
    return ImVec2((window->DC.CursorPos.x + window->DC.CursorPosPrevLine.x) / 2.0f,
                  window->DC.CursorPosPrevLine.y + window->DC.PrevLineSize.y / 2.0f);
  }
  void click(ImVec2 at) {
    push(ui::pass::PointerMoved{at.x, at.y});
    push(ui::pass::ButtonChanged{0, true});
    push(ui::pass::ButtonChanged{0, false});
  }

  ui::pass::UiPass toolkit;
  BareEntry entry;
};

const std::string k25 = "abcdefghijklmnopqrstuvwxy";

struct NameCase {
  std::string name;
  bool plays;
};
const NameCase kNames[] = {
    {"", false},    {" Vega", false},      {"Vega ", false},    {k25, false},
    {"Vega", true}, {k25.substr(1), true}, {"Åsa Öberg", true},
};

TEST(BareEntry, PlayIsDisabledUnlessTheNameIsAcceptable) {
  for (const NameCase& c : kNames) {
    Entry e;
    e.entry.name = c.name;
    const BareView form = view::Form{};
    EXPECT_FALSE(e.frames(form, 2)) << "nothing asked before a click";
    e.click(e.play_button());
    const auto asked = e.frames(form, 3);
    EXPECT_EQ(asked.has_value(), c.plays) << '"' << c.name << '"';
    if (asked) {
      EXPECT_EQ(asked->text(), c.name);
    }
  }
}

TEST(BareEntry, EnterInTheFieldActsLikePlayAndTheFieldTakesTheFocusByItself) {
  for (const NameCase& c : kNames) {
    Entry e;
    const BareView form = view::Form{"a note"};
    (void)e.frames(form, 2);
    e.type(c.name);
    e.press(ui::keys::KeyCode::Enter);
    const auto asked = e.frames(form, 3);
    EXPECT_EQ(e.entry.name, c.name) << "the typing reached the field";
    EXPECT_EQ(asked.has_value(), c.plays) << '"' << c.name << '"';
    if (asked) {
      EXPECT_EQ(asked->text(), c.name);
    }
  }
  // The field losing the focus to a click elsewhere is no ask.
  Entry e;
  (void)e.frames(view::Form{}, 2);
  e.type("Vega");
  (void)e.frames(view::Form{}, 1);
  e.click(ImVec2(2.0f, 2.0f));
  EXPECT_FALSE(e.frames(view::Form{}, 3));
  EXPECT_EQ(e.entry.name, "Vega");
}

TEST(BareEntry, EachViewShowsItsOwnText) {
  struct Case {
    BareView view;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  };
  const Case cases[] = {
      {view::Form{}, {"Name", "Play"}, {"Joining..."}},
      {view::Form{"The server is full."}, {"Name", "The server is full.", "Play"}, {}},
      {view::Pending{}, {"Joining..."}, {"Name", "Play"}},
      {view::NoFrigate{}, {"The match's points buy no frigate, so you stay unready."}, {"Play", "Joining..."}},
  };
  for (const Case& c : cases) {
    Entry e;
    (void)e.frame(c.view);
    const std::string texts = e.frame(c.view).texts;
    for (const std::string& text : c.shown) EXPECT_NE(texts.find(text), std::string::npos) << text << " in " << texts;
    for (const std::string& text : c.not_shown)
      EXPECT_EQ(texts.find(text), std::string::npos) << text << " in " << texts;
  }
  Entry e;
  EXPECT_EQ(e.frame(view::Hidden{}).texts.find_first_not_of('\n'), std::string::npos) << "no text";
  EXPECT_EQ(ImGui::FindWindowByName(kWindow), nullptr) << "no window at all";
}

TEST(BareEntry, ThePhaseAndTheShownLobbyChooseTheView) {
  struct Case {
    const char* what;
    Phase phase;
    bool lobby_on;
    std::optional<proto::Seat> own;  // the viewer's seat; none: no entry
    proto::Points frigate_price;     // against a budget of 100
    BareView view;
  };
  const Case cases[] = {
      {"no join yet", Phase::Open, false, std::nullopt, 10, view::Form{"note"}},
      {"joining", Phase::Joining, true, std::nullopt, 10, view::Pending{}},
      {"the points buy frigates", Phase::Welcomed, true, seat::Lobby{}, 10, view::Hidden{}},
      {"no frigate bought", Phase::Welcomed, true, seat::Lobby{Team::Alpha}, 101, view::NoFrigate{}},
      {"no frigate, waiting for the next match", Phase::Welcomed, true, seat::NextMatch{}, 0, view::NoFrigate{}},
      {"no frigate, the lobby off", Phase::Welcomed, false, seat::Lobby{}, 0, view::Hidden{}},
      {"no frigate, in play", Phase::Welcomed, true, seat::Playing{Team::Alpha}, 0, view::Hidden{}},
      {"no frigate, respawning", Phase::Welcomed, true, seat::Respawning{Team::Alpha, 9}, 0, view::Hidden{}},
      {"no frigate, not in the lobby", Phase::Welcomed, true, std::nullopt, 0, view::Hidden{}},
  };
  for (const Case& c : cases) {
    vey_protocol::testing::ClassSpec frigate;
    frigate.name = "frigate";
    frigate.price = c.frigate_price;
    const proto::ShownClasses classes = pt::shown_classes({frigate, vey_protocol::testing::station_spec()});
    const proto::MatchSettings rules = pt::settings();
    picture::Lobby players{{pt::player(9), pt::lobby_player(9, seat::Lobby{})}};
    if (c.own) players.insert_or_assign(pt::player(1), pt::lobby_player(1, *c.own));
    const lobby::LobbyMatch match{players, pt::player(1), classes, rules};
    EXPECT_EQ(bare_view(c.phase, "note", c.lobby_on, c.phase == Phase::Welcomed ? &match : nullptr), c.view) << c.what;
  }
}

}  // namespace
}  // namespace vey_client::play::bare_entry
