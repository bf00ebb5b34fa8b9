/*
 * Turns a note into the sentence a menu shows for it. A visit picks the words by the note's
 * alternative. Two of the sentences have gaps, filled with the server address or with the two
 * build identifiers. The caller gets its own string, which doesn't depend on the note or the
 * address afterwards.
 */
#include "vey-client/src/play/screens/note_words.hpp"

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_client::play::screens::view {

namespace {

using vey_common::Overloaded;

constexpr std::string_view kNameInUse = "Someone connected holds that name. Pick another one.";
constexpr std::string_view kMatchFull = "The server is full. Try again in a while.";
// The first gap takes the client's build and the second the server's, in the order the call below
// passes them.
constexpr std::string_view kOtherBuild =
    "This game is build {}, and the server runs {}. Download the new build from Discord.";
constexpr std::string_view kRemoved = "The operator removed you from the match. You can join again.";
constexpr std::string_view kKeptFailing = "The connection kept failing. Try again.";
constexpr std::string_view kNoAnswer = "No answer from {}. It may be down: try again in a while.";

}  // namespace

// The visitor has no catch-all, so an alternative added to `Note` doesn't compile until it has
// words here.
std::string note_words(const Note& note, std::string_view address) {
  return std::visit(Overloaded{
                        [](const note::NameInUse&) { return std::string(kNameInUse); },
                        [](const note::MatchFull&) { return std::string(kMatchFull); },
                        [](const note::Removed&) { return std::string(kRemoved); },
                        [](const note::KeptFailing&) { return std::string(kKeptFailing); },
                        [&](const note::NoAnswer&) { return fmt::format(fmt::runtime(kNoAnswer), address); },
                        [](const note::OtherBuild& n) {
                          return fmt::format(fmt::runtime(kOtherBuild), n.client, n.server);
                        },
                    },
                    note);
}

}  // namespace vey_client::play::screens::view
