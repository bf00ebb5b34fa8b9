#pragma once
// The buffers that carry decrypted payloads from the receive task to the session thread. Each link
// keeps a small pool of them: the receive task decrypts into a buffer from the pool, the buffer
// travels in the link event, and it goes back to the pool when the session thread drops the
// event's bytes. In the steady state a datagram costs no heap allocation.
//
//   auto pool = std::make_shared<PayloadPool>();       // per link
//   PayloadBytes bytes = pool->take();                  // receive task: room for any plaintext
//   opening.open(counter, {}, ciphertext, bytes.buffer());
//   events.try_send(link_event::Payload{std::move(bytes), …});
//   …                                                   // session thread: decode, then drop
//
// The pool is bounded: it keeps at most `kPooledPayloads` free buffers. A consumer that holds many
// payloads makes the receive task allocate fresh buffers, and the ones beyond the bound are freed
// when they come back, so a stalled consumer cannot make the pool grow. Any thread may drop a
// payload's bytes; taking is for the one receive task.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace vey_transport::client {

inline constexpr std::size_t kPooledPayloads = 64;

class PayloadPool;

// A payload's bytes, owned; handed back to their pool (if any) when dropped. Move-only.
class PayloadBytes {
 public:
  PayloadBytes() = default;
  // Bytes of no pool (tests, tools).
  explicit PayloadBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  PayloadBytes(PayloadBytes&& other) noexcept = default;
  PayloadBytes& operator=(PayloadBytes&& other) noexcept;
  PayloadBytes(const PayloadBytes&) = delete;
  PayloadBytes& operator=(const PayloadBytes&) = delete;
  ~PayloadBytes();

  [[nodiscard]] std::span<const std::uint8_t> span() const noexcept { return bytes_; }
  operator std::span<const std::uint8_t>() const noexcept { return bytes_; }  // NOLINT: a view of the bytes
  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
  [[nodiscard]] bool empty() const noexcept { return bytes_.empty(); }
  // The storage itself, for the one who fills it.
  [[nodiscard]] std::vector<std::uint8_t>& buffer() noexcept { return bytes_; }

 private:
  friend class PayloadPool;
  PayloadBytes(std::vector<std::uint8_t> bytes, std::shared_ptr<PayloadPool> pool)
      : bytes_(std::move(bytes)), pool_(std::move(pool)) {}
  void release() noexcept;

  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<PayloadPool> pool_;
};

class PayloadPool : public std::enable_shared_from_this<PayloadPool> {
 public:
  PayloadPool();
  PayloadPool(const PayloadPool&) = delete;
  PayloadPool& operator=(const PayloadPool&) = delete;

  // An empty buffer with room for the largest plaintext: a free one, else a fresh one.
  [[nodiscard]] PayloadBytes take();
  // Free buffers held now.
  [[nodiscard]] std::size_t free_buffers() const;

 private:
  friend class PayloadBytes;
  void give_back(std::vector<std::uint8_t> buffer) noexcept;

  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> free_;  // reserved for the bound: handing back never allocates
};

}  // namespace vey_transport::client
