#pragma once
// A UDP socket on 127.0.0.1 that takes datagrams and never answers. A join to it waits for the
// spoke as long as the test looks, where a closed port (such as the discard port 9) is refused at
// once and the refusal races the test's steps.
//
//   const SilentSpoke spoke;
//   r.parts.wanted = session::Join{{spoke.address(), "Ada"}, 0ns};
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vey_client::testing {

class SilentSpoke {
 public:
  SilentSpoke() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("a silent spoke needs a UDP socket on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentSpoke() { ::close(fd_); }
  SilentSpoke(const SilentSpoke&) = delete;
  SilentSpoke& operator=(const SilentSpoke&) = delete;

  // "127.0.0.1:<port>", as a login names its spoke.
  [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

}  // namespace vey_client::testing
