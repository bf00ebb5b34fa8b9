#include "vey-client/src/play/ui/kept_text.hpp"

#include <algorithm>
#include <cstring>

namespace vey_client::play::ui {

namespace {
constexpr std::size_t kFirstBlock = 4096;
}  // namespace

void KeptText::clear() {
  if (!outgrown_.empty()) {
    // The frame needed more than one block: the next one gets all of it in one.
    const std::size_t all = outgrown_bytes_ + capacity_;
    outgrown_.clear();
    outgrown_bytes_ = 0;
    block_ = std::make_unique<char[]>(all);
    capacity_ = all;
  }
  used_ = 0;
  open_from_ = 0;
}

void KeptText::add(std::string_view piece) {
  if (piece.size() > capacity_ - used_) {
    // A new block; the open text moves over whole, so that it stays in one piece. The old block
    // stays until `clear`, for the views already given.
    const std::size_t open = used_ - open_from_;
    const std::size_t capacity = std::max({kFirstBlock, capacity_ * 2, (open + piece.size()) * 2});
    auto grown = std::make_unique<char[]>(capacity);
    if (open > 0) std::memcpy(grown.get(), block_.get() + open_from_, open);
    if (block_) {
      outgrown_bytes_ += capacity_;
      outgrown_.push_back(std::move(block_));
    }
    block_ = std::move(grown);
    capacity_ = capacity;
    open_from_ = 0;
    used_ = open;
  }
  if (!piece.empty()) std::memcpy(block_.get() + used_, piece.data(), piece.size());
  used_ += piece.size();
}

}  // namespace vey_client::play::ui
