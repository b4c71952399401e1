// A path's last part, after its last '/': the name a file goes by wherever
// its folder is.
#pragma once

#include <string_view>

namespace text {

constexpr std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace text
