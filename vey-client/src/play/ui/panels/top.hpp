#pragma once
// The top bar of the match view: for now its network warning's lines, one per problem that the
// network watch reports, in the watch's order.
//
//   for (const Problem& problem : watch.problems()) text_line(top::problem_line(problem));
#include <string>

#include "vey-client/src/play/session/watch.hpp"

namespace vey_client::play::ui::panels::top {

// A problem's tip line, with its figure and the threshold it crossed.
[[nodiscard]] std::string problem_line(const session::watch::Problem& problem);

// The figure with one decimal, a trailing ".0" dropped: 10.0 gives "10", 12.5 gives "12.5".
[[nodiscard]] std::string number(float value);

}  // namespace vey_client::play::ui::panels::top
