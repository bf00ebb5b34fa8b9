/*
 * Lends buffers out and takes them back through the destructor or move assignment of
 * `PayloadBytes`. The lock covers just the list of free buffers.
 */
#include "vey-transport/src/client/payload_pool.hpp"

#include "vey-transport/src/noise/send_cipher.hpp"

namespace vey_transport::client {

PayloadBytes& PayloadBytes::operator=(PayloadBytes&& other) noexcept {
  if (this != &other) {
    // Hands back the buffer held so far, which the move below would otherwise lose to the pool.
    release();
    bytes_ = std::move(other.bytes_);
    pool_ = std::move(other.pool_);
  }
  return *this;
}

PayloadBytes::~PayloadBytes() { release(); }

void PayloadBytes::release() noexcept {
  // Bytes of no pool, or already moved away, have nothing to hand back.
  if (!pool_) return;
  pool_->give_back(std::move(bytes_));
  pool_.reset();
}

PayloadPool::PayloadPool() { free_.reserve(kPooledPayloads); }

PayloadBytes PayloadPool::take() {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      buffer = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (buffer.capacity() < noise::kMaxPlaintextBytes) buffer.reserve(noise::kMaxPlaintextBytes);
  buffer.clear();
  // Each payload shares ownership of the pool, which therefore outlives the link while payloads
  // are still held.
  return PayloadBytes(std::move(buffer), shared_from_this());
}

std::size_t PayloadPool::free_buffers() const {
  std::lock_guard lock(mutex_);
  return free_.size();
}

void PayloadPool::give_back(std::vector<std::uint8_t> buffer) noexcept {
  // A buffer emptied by a move has no storage worth keeping.
  if (buffer.capacity() < noise::kMaxPlaintextBytes) return;
  std::lock_guard lock(mutex_);
  if (free_.size() < kPooledPayloads) free_.push_back(std::move(buffer));
}

}  // namespace vey_transport::client
