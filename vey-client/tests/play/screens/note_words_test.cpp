// The menu note's words, which the bare entry's form also shows.
#include "vey-client/src/play/screens/note_words.hpp"

#include <gtest/gtest.h>

namespace vey_client::play::screens::view {
namespace {

// The address given is "{}:4000", which looks like a format placeholder. The expected text holds
// it unchanged, so the words must insert the address as plain text and never run it through a
// formatter a second time.
TEST(MainMenu, EachNoteHasItsWordsVerbatimWithTheBuildsAndTheAddress) {
  struct Case {
    Note note;
    std::string text;
  };
  const Case cases[] = {
      {note::NameInUse{}, "Someone connected holds that name. Pick another one."},
      {note::MatchFull{}, "The server is full. Try again in a while."},
      {note::Removed{}, "The operator removed you from the match. You can join again."},
      {note::KeptFailing{}, "The connection kept failing. Try again."},
      {note::OtherBuild{"0123456789ab", "ba9876543210"},
       "This game is build 0123456789ab, and the server runs ba9876543210. Download the new build from Discord."},
      {note::NoAnswer{}, "No answer from {}:4000. It may be down: try again in a while."},
  };
  // Each note gets the same address, though only NoAnswer's text contains it.
  for (const Case& c : cases) EXPECT_EQ(note_words(c.note, "{}:4000"), c.text);
}

}  // namespace
}  // namespace vey_client::play::screens::view
