// The product's name as the player sees it: the window's title and the title of every alert.
#pragma once

#include <string_view>

namespace vey_client::product {

inline constexpr std::string_view kProductTitle = "Korvane";

}  // namespace vey_client::product
