// The acts' parts below the play root: the fleet as the wire takes it, the lobby actions on the
// link and their warnings, the feedback save's end, and the opener (a fake `xdg-open` on PATH).
#include "vey-client/src/play/screens/acts.hpp"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "vey-client/tests/support/fake_link.hpp"
#include "vey-common/tests/logging/capture.hpp"
#include "vey-common/tests/scratch_folder.hpp"

namespace vey_client::play::screens {
namespace {

using namespace std::chrono_literals;
using vey_client::testing::FakeLink;
using vey_common::logging::Level;
using vey_common::logging::testing::CapturedOnThisThread;
using vey_common::testing::ScratchFolder;
namespace proto = vey_protocol;

// Each captured line is one JSON event with its text under fields.message. An event without that
// field reads as null there and is passed over. Matches come back in logging order, so the tests
// may index them by the order of their calls.
std::vector<nlohmann::json> events(const CapturedOnThisThread& captured, std::string_view message) {
  std::vector<nlohmann::json> found;
  for (const std::string& line : captured.lines()) {
    auto event = nlohmann::json::parse(line);
    if (event["fields"]["message"] == message) found.push_back(event);
  }
  return found;
}

// std::get throws on a queued record of another kind, so a test that reads this list also proves
// that the link took lobby records alone.
std::vector<proto::LobbyAction> sent(const FakeLink& link) {
  std::vector<proto::LobbyAction> out;
  for (const auto& record : link.queued) out.push_back(std::get<proto::session::client_record::Lobby>(record).action);
  return out;
}

TEST(ScreenActs, FleetOfKeepsClassesWithShipsAscendingAndRefusesMoreThanSixteen) {
  // Given out of order with a zero among them: class 1 falls away, and the two left come out as 0
  // then 5. 65535 is the largest count 16 bits hold and must pass through unchanged.
  FleetPicks picks{{ClassId{5}, 2}, {ClassId{1}, 0}, {ClassId{0}, 65535}};
  auto fleet = fleet_of(picks);
  ASSERT_TRUE(fleet.has_value());
  ASSERT_EQ(fleet->iter().size(), 2u);
  EXPECT_EQ(fleet->iter()[0].first, ClassId{0});
  EXPECT_EQ(fleet->iter()[0].second.value(), 65535);
  EXPECT_EQ(fleet->iter()[1].first, ClassId{5});

  // No ships at all is still a valid fleet, an empty one. Only too many classes give no value.
  FleetPicks zeros{{ClassId{0}, 0}, {ClassId{3}, 0}};
  ASSERT_TRUE(fleet_of(zeros).has_value());
  EXPECT_TRUE(fleet_of(zeros)->iter().empty());

  // The limit counts classes that have ships, not entries in the picks: 16 pass, a 17th with one
  // ship fails, and the same 17 entries pass again once the last count is 0.
  FleetPicks sixteen;
  for (std::uint16_t c = 0; c < 16; ++c) sixteen[ClassId{c}] = 1;
  EXPECT_TRUE(fleet_of(sixteen).has_value());
  FleetPicks seventeen = sixteen;
  seventeen[ClassId{16}] = 1;
  EXPECT_FALSE(fleet_of(seventeen).has_value());
  seventeen[ClassId{16}] = 0;  // a class without ships takes no room
  EXPECT_TRUE(fleet_of(seventeen).has_value());
}

TEST(ScreenActs, AllZeroPicksSendAnEmptyFleetAndSeventeenClassesSendNothing) {
  FakeLink link;
  // Made before the calls it watches, since it holds only what is logged while it lives.
  const CapturedOnThisThread captured(Level::Warn);
  set_fleet(&link, FleetPicks{{ClassId{2}, 0}});
  ASSERT_EQ(sent(link).size(), 1u);
  EXPECT_TRUE(std::get<proto::lobby_action::ChooseFleet>(sent(link)[0]).fleet.iter().empty());

  FleetPicks seventeen;
  for (std::uint16_t c = 0; c < 17; ++c) seventeen[ClassId{c}] = 1;
  set_fleet(&link, seventeen);
  // Still the one offer from the empty fleet above: seventeen classes are turned down before the
  // link is asked at all.
  EXPECT_EQ(link.offered.size(), 1u);
  const auto warned = events(captured, kTooManyClasses);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0]["target"], "vey_client::play::screens::acts");
  // The picks are logged as a string that itself holds JSON, hence the second parse. All 17
  // entries must be in it.
  EXPECT_EQ(nlohmann::json::parse(warned[0]["fields"]["picks"].get<std::string>()).size(), 17u);
}

TEST(ScreenActs, LobbyActionsWithoutASessionOrRoomAreLoggedAndDropped) {
  const CapturedOnThisThread captured(Level::Warn);
  // The link type is spelled out because a bare nullptr gives the template nothing to deduce it
  // from.
  lobby_action<FakeLink>(nullptr, proto::lobby_action::ChooseTeam{proto::Team::Alpha});
  lobby_action<FakeLink>(nullptr, proto::lobby_action::Ready{true});
  // A link with room for 0 records refuses the first one, which gives the "Full" case without
  // filling it.
  FakeLink full(0);
  lobby_action(&full, proto::lobby_action::Ready{true});
  FakeLink closed;
  closed.closed = true;
  lobby_action(&closed, proto::lobby_action::Ready{false});
  FakeLink open;
  lobby_action(&open, proto::lobby_action::ChooseTeam{proto::Team::Bravo});

  const auto no_session = events(captured, kNoSession);
  ASSERT_EQ(no_session.size(), 2u);
  EXPECT_EQ(no_session[0]["fields"]["action"], "ChooseTeam(Alpha)");
  EXPECT_EQ(no_session[1]["fields"]["action"], "Ready(true)");
  // The expected reasons carry their own quotation marks inside the string, so a change in how the
  // reason is formatted breaks these two lines.
  const auto not_sent = events(captured, kActionNotSent);
  ASSERT_EQ(not_sent.size(), 2u);
  EXPECT_EQ(not_sent[0]["fields"]["not_sent"], "\"Full\"");
  EXPECT_EQ(not_sent[1]["fields"]["not_sent"], "\"Closed\"");
  ASSERT_EQ(sent(open).size(), 1u);
  EXPECT_EQ(std::get<proto::lobby_action::ChooseTeam>(sent(open)[0]).team, proto::Team::Bravo);
}

TEST(ScreenActs, AFailedFeedbackSaveGivesTheNoteBackUnlessANewOneWasTyped) {
  const ScratchFolder scratch("vey-acts");
  const store::FeedbackNotWritten failed{scratch.path / "feedback" / "1.txt", std::make_error_code(std::errc::permission_denied)};
  const CapturedOnThisThread captured(Level::Debug);

  PaintState paint;
  // Stands for a note sent a moment ago, with the box already emptied. A failed save must clear
  // this time and put the text back.
  paint.sent_at = Instant{} + 5s;
  feedback_saved(paint, "the radar", std::unexpected(failed));
  EXPECT_EQ(paint.feedback, "the radar");
  EXPECT_EQ(paint.sent_at, std::nullopt);

  PaintState typed;
  // Text typed since the send wins over the failed note, which is not put back. The send time is
  // cleared all the same.
  typed.feedback = "a new note";
  typed.sent_at = Instant{} + 5s;
  feedback_saved(typed, "the radar", std::unexpected(failed));
  EXPECT_EQ(typed.feedback, "a new note");
  EXPECT_EQ(typed.sent_at, std::nullopt);

  PaintState saved;
  saved.sent_at = Instant{} + 5s;
  // The success case passes the written path. The box stays empty and the send time stays set,
  // unlike in both failures.
  feedback_saved(saved, "the radar", scratch.path / "feedback" / "2.txt");
  EXPECT_EQ(saved.feedback, "");
  EXPECT_EQ(saved.sent_at, Instant{} + 5s);

  // Two failed saves and one good one ran above, so two warnings and one debug event are due. The
  // capture has to start at Debug to see the latter.
  const auto warned = events(captured, kFeedbackNotSaved);
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0]["fields"]["why"], failed.text());
  EXPECT_EQ(warned[0]["level"], "WARN");
  const auto logged = events(captured, kFeedbackSaved);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["level"], "DEBUG");
}

// PATH set for one test, and put back.
class PathFor {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv need
  // not stay valid after the variable changes.
  explicit PathFor(const std::string& path) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathFor() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

// The zombie children of this process, from /proc.
int zombies() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    // Entries that are no process drop out by themselves: most have no readable stat file, and "."
    // leads to /proc/stat, whose first line has no closing bracket.
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The process name stands in brackets and may hold spaces or brackets itself, so the last ')'
    // is the one that ends it. From "42 (a) b) Z 7" the rest is "Z 7": state Z, parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    // State Z with this process as parent is a child that has ended but has not been waited for.
    if (state == 'Z' && ppid == ::getpid()) ++count;
  }
  ::closedir(proc);
  return count;
}

TEST(OpenWith, AFakeOpenerGetsTheLinkAloneAndIsReapedWithoutAZombie) {
  const ScratchFolder scratch("vey-open-with");
  const auto script = scratch.path / "xdg-open";
  const auto argv_file = scratch.path / "argv";
  {
    // The inner scope closes the script before it is started; Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream out(script);
    // The script writes the argument count, the arguments and its number of open descriptors to a
    // .tmp file, then renames it. The rename is a single step, so once the final name exists the
    // whole content is there.
    out << "#!/bin/sh\n"
        << "printf '%s\\n' \"$#\" \"$@\" > '" << argv_file.string() << ".tmp'\n"
        << "ls /proc/self/fd | wc -l >> '" << argv_file.string() << ".tmp'\n"
        << "mv '" << argv_file.string() << ".tmp' '" << argv_file.string() << "'\n";
  }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The scratch folder comes first so that the fake is found before any real xdg-open. The system
  // folders stay for the ls, wc and mv the script calls.
  const PathFor path(scratch.path.string() + ":/usr/bin:/bin");
  os::linux::Openers openers;
  ASSERT_TRUE(open_with(openers, os::linux::kSystemOpener, "https://example.net/a b?c=1"));
  // The bound only ends a hang: the opener leads a session of its own, which the kernel schedules as
  // a group of its own, and on cores shared with busy loops such a session's first process was seen
  // to wait 20 to 60 s before it ran at all.
  for (int i = 0; i < 12'000 && !std::filesystem::exists(argv_file); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(argv_file));
  std::ifstream in(argv_file);
  std::string count, link;
  std::getline(in, count);
  std::getline(in, link);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(link, "https://example.net/a b?c=1");
  // ls sees its three standard streams and the folder it lists: nothing of ours leaked in.
  std::string fds;
  std::getline(in, fds);
  EXPECT_LE(std::stoi(fds), 4) << fds;
  // Reaped by a later look; the child may still be between its mv and its exit.
  std::size_t running = 1;
  // reap() returns how many openers still run, so it is asked again until that is 0. The bound is
  // 12,000 looks 10 ms apart, about two minutes.
  for (int i = 0; i < 12'000 && running > 0; ++i) {
    running = openers.reap();
    if (running > 0) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(running, 0u);
  // Checked against the kernel's own process list, independently of what the openers report.
  EXPECT_EQ(zombies(), 0);
}

TEST(OpenWith, AMissingOpenerIsFalseAndLogged) {
  const ScratchFolder scratch("vey-open-with");
  // With the empty scratch folder as the whole PATH, no opener is found even on a machine that has
  // one installed.
  const PathFor path(scratch.path.string());
  const CapturedOnThisThread captured(Level::Warn);
  os::linux::Openers openers;
  EXPECT_FALSE(open_with(openers, os::linux::kSystemOpener, "https://example.net"));
  // A failed start leaves nothing behind: no opener counted as running, and no ended child waiting
  // in /proc.
  EXPECT_EQ(openers.reap(), 0u);
  EXPECT_EQ(zombies(), 0);
  const auto warned = events(captured, kLinkDidNotOpen);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0]["fields"]["opener"], "xdg-open");
  EXPECT_EQ(warned[0]["fields"]["link"], "https://example.net");
  EXPECT_NE(warned[0]["fields"]["error"].get<std::string>().find("NotFound"), std::string::npos)
      << warned[0].dump();
}

}  // namespace
}  // namespace vey_client::play::screens
