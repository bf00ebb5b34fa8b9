/*
 * Checks the three ways a player notice leaves the program: as a sentence for the player, as JSON,
 * and as a line on standard error. The first two tests build notices directly and compare the
 * output of `text` and of `json` with exact literals, so a change of wording, field name or
 * nesting shows up here. The last one calls `show_notice` on a second thread while standard error
 * is captured. The tests share only constant sample values and can run in any order.
 */
#include "vey-client/src/notice/player_notice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "vey-client/src/notice/show_notice.hpp"
#include "vey-client/tests/support/stderr_capture.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-common/src/error/json_text.hpp"

namespace vey_client::notice {
namespace {

namespace pn = player_notice;
namespace se = vey_common::run::start_error;
using vey_common::error::FileError;
using vey_common::error::FileOp;
using vey_common::error::IoFailure;
using vey_render::gpu::AdapterSummary;

// The third value, the driver, is empty on purpose of the expected texts: they list name, backend
// and driver info, with no stray comma for the empty field.
const AdapterSummary kAdapter{"llvmpipe (LLVM 15.0.6, 256 bits)", "Vulkan", "", "Mesa 25.0.7"};
// Only the path reaches the player. The table pairs different operations and error codes with the
// same "can't write to" sentence.
const FileError kWriteFailed{"/data/dir/logs", FileOp::CreateDir, IoFailure::os(EACCES)};

// The view is safe to keep because each row's text is a string literal, which outlives the table.
struct Case {
  PlayerNotice notice;
  std::string_view text;
};

// Every text of the table, byte for byte, with its values filled in.
TEST(PlayerNotice, TextsByteForByte) {
  // Rows with the same notice type cover its different payloads. The path holding the byte 0xff,
  // which is not valid UTF-8, must come out with the replacement character U+FFFD (ef bf bd). For
  // a limit, the numbers are needed, then present: `{"maxBindGroups", 4, 2}` reads "needs 4, has
  // 2". `BuildMismatch` takes the player's build first, though the sentence names the server's
  // first.
  const Case cases[] = {
      {pn::ErrorExit{},
       "Something unexpected happened, and the game had to close. A report goes out the next time you start the "
       "game."},
      {pn::CantFindDirectory{os::linux::data_dir_error::NoHome{}}, "The game can't find your home folder."},
      {pn::CantFindDirectory{os::linux::data_dir_error::NoExecutable{IoFailure::os(ENOENT)}},
       "The game can't find its own program file."},
      {pn::CantStart{se::Instance{kWriteFailed}},
       "The game can't write to /data/dir/logs. Check that the folder exists and that you can write to it."},
      {pn::CantStart{se::Reports{FileError{"/r", FileOp::ReadDir, IoFailure::os(EIO)}}},
       "The game can't write to /r. Check that the folder exists and that you can write to it."},
      {pn::CantStart{se::Log{FileError{"/l/\xff.log", FileOp::Create, IoFailure::os(EIO)}}},
       "The game can't write to /l/\xef\xbf\xbd.log. Check that the folder exists and that you can write to it."},
      {pn::CantStart{se::PanicHook{{"report-writer", vey_common::isolation::refused::Os{IoFailure::os(EAGAIN)}}}},
       "The game can't start: its failure reporting didn't start."},
      {pn::CantStart{se::ParallelPool{{"pool", vey_common::isolation::refused::SecondParallelPool{}}}},
       "The game can't start: its worker threads didn't start."},
      {pn::CantStart{se::LoggerSet{}}, "The game can't start: its log was already set up."},
      {pn::CantStart{se::SubscriberSet{}}, "The game can't start: its log was already set up."},
      {pn::NoGraphics{}, "The game found no display or graphics device it can draw with."},
      {pn::NoGraphics{kAdapter},
       "The game can't draw with llvmpipe (LLVM 15.0.6, 256 bits), Vulkan, Mesa 25.0.7. Updating the graphics "
       "driver may help."},
      {pn::Unsupported{kAdapter, {{"textureCompressionBC"}, {{"maxBindGroups", 4, 2}}}},
       "The game can't draw with llvmpipe (LLVM 15.0.6, 256 bits), Vulkan, Mesa 25.0.7, which lacks what the game "
       "needs: textureCompressionBC, maxBindGroups (needs 4, has 2). Updating the graphics driver may help."},
      {pn::OutOfMemory{kAdapter},
       "The game can't draw with llvmpipe (LLVM 15.0.6, 256 bits), Vulkan, Mesa 25.0.7: its memory is too small, "
       "even at the lowest settings."},
      {pn::BuildMismatch{"0123456789ab", "ba9876543210"},
       "The server runs another version of the game (ba9876543210) than yours (0123456789ab). Get the new version "
       "from the VEY Discord."},
      {pn::AssetsMismatch{"0123456789ab", std::nullopt},
       "The game's files carry no version, and the game is version 0123456789ab. Reinstall the game."},
      {pn::AssetsMismatch{"0123456789ab", "ffffffffffff"},
       "The game's files are from another version (ffffffffffff) than the game (0123456789ab). Reinstall the game."},
      {pn::MissingInstall{}, "The game's files are missing or damaged. Reinstall the game."},
      {pn::DamagedInstall{"corvette"}, "The game's file for corvette is damaged. Reinstall the game."},
      {pn::AssetFailed{"corvette"},
       "The game couldn't load its file for corvette. A report goes out the next time you start the game."},
  };
  // On failure the index tells only which kind of notice it was; all `CantStart` rows print the
  // same one, so the compared texts identify the row.
  for (const Case& c : cases) EXPECT_EQ(text(c.notice), c.text) << c.notice.index();
}

// A notice without fields becomes a bare string, one with fields an object whose single key is the
// notice's name. The same rule applies again to the reason nested inside.
TEST(PlayerNotice, JsonIsExternallyTaggedWithFieldsByName) {
  using vey_common::error::compact;
  using vey_common::error::json;
  EXPECT_EQ(compact(json(PlayerNotice{pn::ErrorExit{}})), R"("ErrorExit")");
  EXPECT_EQ(compact(json(PlayerNotice{pn::MissingInstall{}})), R"("MissingInstall")");
  // A missing adapter is written as null, not left out, so this notice stays an object, unlike the
  // bare strings above.
  EXPECT_EQ(compact(json(PlayerNotice{pn::NoGraphics{}})), R"({"NoGraphics":{"adapter":null}})");
  EXPECT_EQ(compact(json(PlayerNotice{pn::CantFindDirectory{os::linux::data_dir_error::NoHome{}}})),
            R"({"CantFindDirectory":"NoHome"})");
  // The failure is built from an explicit kind, code and message, so the expected JSON doesn't
  // depend on the system's own wording for error 2.
  EXPECT_EQ(compact(json(PlayerNotice{pn::CantFindDirectory{
                os::linux::data_dir_error::NoExecutable{IoFailure{vey_common::error::IoKind::NotFound, 2, "m"}}}})),
            R"({"CantFindDirectory":{"NoExecutable":{"kind":"NotFound","message":"m","os_code":2}}})");
  EXPECT_EQ(compact(json(PlayerNotice{pn::CantStart{se::LoggerSet{}}})), R"({"CantStart":"LoggerSet"})");
  // Keys come out in alphabetical order, not in the order the fields are given: name is set first
  // and printed last.
  EXPECT_EQ(compact(json(PlayerNotice{pn::NoGraphics{AdapterSummary{"a", "Vulkan", "d", "i"}}})),
            R"({"NoGraphics":{"adapter":{"backend":"Vulkan","driver":"d","driver_info":"i","name":"a"}}})");
  EXPECT_EQ(compact(json(PlayerNotice{pn::AssetsMismatch{"w", std::nullopt}})),
            R"({"AssetsMismatch":{"found":null,"wanted":"w"}})");
  EXPECT_EQ(compact(json(PlayerNotice{pn::BuildMismatch{"c", "s"}})), R"({"BuildMismatch":{"client":"c","server":"s"}})");
  EXPECT_EQ(compact(json(PlayerNotice{pn::DamagedInstall{"rock"}})), R"({"DamagedInstall":{"asset":"rock"}})");
}

// Off the main thread a notice is only its line on standard error, unchanged: no "vey: " prefix
// and no alert that could wait for a player.
TEST(ShowNotice, OffTheMainThreadWritesOnlyTheLine) {
  // The capture has to be in place before the thread starts, or the line would go to the real
  // standard error.
  testing::StderrCapture capture;
  // Joining before the capture is read ensures that the whole line has been written; a notice that
  // waited for a player would hang the test here.
  std::thread([] { notice::show_notice(pn::DamagedInstall{"corvette"}, false); }).join();
  // The newline comes from `show_notice`: the table's text for this same notice ends at the full
  // stop.
  EXPECT_EQ(capture.take(), "The game's file for corvette is damaged. Reinstall the game.\n");
}

}  // namespace
}  // namespace vey_client::notice
