#pragma once
// The words the menus show for their note: why the client stopped joining.
#include <string>
#include <string_view>

#include "vey-client/src/play/screens/view.hpp"

namespace vey_client::play::screens::view {

// `address` is the server address text, which `note::NoAnswer` names.
[[nodiscard]] std::string note_words(const Note& note, std::string_view address);

}  // namespace vey_client::play::screens::view
