/*
 * Wraps a non-blocking IPv4 UDP socket: Asio owns the descriptor and handles binding, connecting
 * and readiness, while sends and receives call the system directly on the native handle. Sending
 * names no destination, so a peer must be connected first. Failures come back as error codes.
 */
#include "vey-transport/src/socket/socket.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "vey-common/src/error/io_failure.hpp"
#include "vey-common/src/runtime/runtime.hpp"

namespace vey_transport::socket {

std::expected<std::shared_ptr<Socket>, std::error_code> Socket::bind(const Endpoint& address) {
  auto runtime = vey_common::runtime::RuntimeHandle::current();
  if (!runtime) return std::unexpected(make_error_code(vey_common::error::IoKind::Other));
  // Opened close-on-exec, so a program started later never inherits it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  asio::ip::udp::socket socket(runtime->executor());
  std::error_code error;
  socket.assign(asio::ip::udp::v4(), fd, error);
  // Asio has not taken the descriptor when assign fails, so it is closed by hand. After a
  // successful assign the socket object closes it, which covers a failed bind below.
  if (error) {
    ::close(fd);
    return std::unexpected(error);
  }
  socket.bind(address, error);
  if (error) return std::unexpected(error);
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<Socket>(new Socket(std::move(socket)));
}

std::error_code Socket::connect(const Endpoint& peer) {
  std::error_code error;
  socket_.connect(peer, error);
  return error;
}

std::error_code Socket::try_send(std::span<const std::uint8_t> datagram) {
  const ssize_t sent = ::send(socket_.native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0) return std::error_code(errno, std::system_category());
  return {};
}

std::error_code Socket::try_receive(Batch& batch) {
  // MSG_TRUNC makes the call return a datagram's true length even when the buffer is shorter.
  const ssize_t got =
      ::recv(socket_.native_handle(), batch.buffer_.data(), batch.buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (got < 0) return std::error_code(errno, std::system_category());
  // May exceed the buffer: a 1300-byte datagram in a 1200-byte batch stores 1300, and the batch
  // then hands out an empty span with that length.
  batch.received_ = static_cast<std::size_t>(got);
  batch.stride_ = 0;
  return {};
}

Endpoint Socket::local_endpoint() const {
  std::error_code ignored;
  // On failure Asio returns a default-constructed endpoint, so the caller sees no error.
  return socket_.local_endpoint(ignored);
}

}  // namespace vey_transport::socket
