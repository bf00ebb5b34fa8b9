#pragma once
// The words the menus show for their note: why the client stopped joining.
#include <string>

#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::view {

[[nodiscard]] std::string note_text(const Note& note);

}  // namespace vey_client::play::screens::view
