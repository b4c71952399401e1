// Words for the values of an enumeration, kept as a table beside what each
// value means and looked up by value: the log's and --check's words for the
// choices a run made.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace text {

template <typename Key>
struct Named {
  Key key;
  std::string_view name;
};

// Empty for a value the table does not hold.
template <typename Key, std::size_t N>
constexpr std::string_view NameIn(const std::array<Named<Key>, N>& table, Key key) {
  for (const Named<Key>& row : table) {
    if (row.key == key) return row.name;
  }
  return {};
}

}  // namespace text
