// `UniqueKeys` makes the keys of one rebuilt JSON object distinct: a key asked for again comes back
// with "~2", "~3", … appended, skipping any suffixed text already taken.
//
//     UniqueKeys keys;
//     keys.take("a~2");              // a key kept unchanged
//     keys.insert("a");              // "a"
//     keys.insert("a");              // "a~3"
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vey_common::error {

class UniqueKeys {
 public:
  // Records `key` as taken without asking for it.
  void take(std::string key);
  // The key to use for `key`: itself when not yet taken, else the first free "{key}~{n}", n ≥ 2.
  [[nodiscard]] std::string insert(std::string key);

 private:
  std::set<std::string, std::less<>> taken_;
  std::map<std::string, std::uint64_t, std::less<>> next_suffix_;
};

}  // namespace vey_common::error
