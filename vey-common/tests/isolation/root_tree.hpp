#pragma once
// Test support: a supervision tree that holds nothing, for starting threads and tasks under its
// root node, with a stuck record of its own or one that the caller shares.
//
//   RootTree tree("inner-app");
//   auto handle = tree.root().spawn_thread("worker", body);
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "vey-common/src/isolation/record.hpp"
#include "vey-common/src/isolation/spawn_error.hpp"
#include "vey-common/src/isolation/tree.hpp"

namespace vey_common::isolation::testing {

[[nodiscard]] inline tree::SpawnTree<int> empty_tree(const std::shared_ptr<record::Recorded>& recorded,
                                                     std::string_view name) {
  return tree::SpawnTree<int>::make(recorded, name, [](tree::SpawnTreeNode) -> std::expected<int, SpawnError> {
           return 0;
         }).value();
}

class RootTree {
 public:
  explicit RootTree(std::string_view name)
      : record_(record::StuckRecord::make([] {}, std::chrono::seconds(1)).value()),
        tree_(empty_tree(record_->recorded(), name)) {}
  RootTree(const std::shared_ptr<record::Recorded>& recorded, std::string_view name)
      : tree_(empty_tree(recorded, name)) {}
  [[nodiscard]] const tree::SpawnTreeNode& root() const { return tree_.root(); }

 private:
  std::optional<record::StuckRecord> record_;
  // Declared after the record, so that it finishes (what is under it stopped and waited for)
  // before its record goes.
  tree::SpawnTree<int> tree_;
};

}  // namespace vey_common::isolation::testing
