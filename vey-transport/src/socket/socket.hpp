#pragma once
// The transport's UDP socket: an IPv4 socket registered with the async runtime for readiness, with
// sends and receives that never wait.
//
//   auto socket = VEY_TRY(Socket::bind(Endpoint(asio::ip::address_v4::any(), 0)));   // inside a runtime
//   socket->connect(spoke);                  // only that peer's datagrams arrive, sends go there
//   socket->try_send(datagram);              // would-block is an error the caller may ignore
//   Batch batch(socket->segments());
//   auto got = socket->try_receive(batch);   // then batch.datagrams()
//
// One receive takes one datagram (the socket coalesces no segments). A datagram longer than the
// batch buffer is reported with its true length and no bytes, so it is never read cut short.
#include <asio/ip/udp.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

namespace vey_transport::socket {

using Endpoint = asio::ip::udp::endpoint;
inline constexpr std::size_t kSegmentBytes = 1200;

class Batch;

class Socket {
 public:
  // Needs a current async runtime; every failure is an I/O error.
  [[nodiscard]] static std::expected<std::shared_ptr<Socket>, std::error_code> bind(const Endpoint& address);

  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  [[nodiscard]] std::error_code connect(const Endpoint& peer);
  // Sends one datagram without waiting; a full buffer is `would_block`.
  [[nodiscard]] std::error_code try_send(std::span<const std::uint8_t> datagram);
  // One receive without waiting into the batch; `would_block` when nothing is queued. The caller
  // stamps the arrival with its own clock.
  [[nodiscard]] std::error_code try_receive(Batch& batch);
  // Calls `ready` once on the runtime's worker when the socket is readable (or failed). The callable
  // goes into the wait's own operation, which the runtime recycles: arming costs no allocation.
  template <class Ready>
  void when_readable(Ready ready) {
    socket_.async_wait(asio::ip::udp::socket::wait_read, [ready = std::move(ready)](std::error_code) mutable { ready(); });
  }

  [[nodiscard]] Endpoint local_endpoint() const;
  // How many equal-sized datagrams one receive may take at once.
  [[nodiscard]] std::size_t segments() const noexcept { return 1; }

 private:
  explicit Socket(asio::ip::udp::socket socket) : socket_(std::move(socket)) {}
  asio::ip::udp::socket socket_;
};

class Batch {
 public:
  explicit Batch(std::size_t segments) : buffer_(std::max<std::size_t>(segments, 1) * kSegmentBytes, 0) {}

  // The datagrams of the last receive, cut at the stride (the whole message when it is 0), each
  // with its true length: longer than the bytes for a datagram too long for the buffer.
  template <class Each>
  void each(Each each) const {
    if (received_ > buffer_.size() || received_ == 0) {
      each(std::span<const std::uint8_t>(), received_);
      return;
    }
    const std::span<const std::uint8_t> bytes(buffer_.data(), received_);
    const std::size_t step = stride_ == 0 ? std::max<std::size_t>(received_, 1) : stride_;
    for (std::size_t at = 0; at < received_; at += step) {
      const auto piece = bytes.subspan(at, std::min(step, received_ - at));
      each(piece, piece.size());
    }
  }

 private:
  friend class Socket;
  std::vector<std::uint8_t> buffer_;
  std::size_t received_ = 0;
  std::size_t stride_ = 0;
};

}  // namespace vey_transport::socket
