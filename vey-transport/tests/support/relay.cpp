/*
 * Runs one thread that moves datagrams between two loopback sockets, one facing the client and one
 * facing the server. Each round polls both sockets, lets take log the arrivals, draw their fate
 * and put surviving copies on a heap, then lets pass_due send the copies whose time has come. One
 * mutex guards the log, the heap, the client's address and the blackout's end, because tests call
 * the public methods while the thread works.
 */
#include "vey-transport/tests/support/relay.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

namespace vey_transport::testing {

namespace {

// A loopback socket on a port the system picks, with room for bursts while the thread sleeps.
int relay_socket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // The port stays zero from this initialisation, which is what asks bind for a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int buffer = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  return fd;
}

// Asks the socket for its address, since the port is known only after the bind.
std::uint16_t relay_port_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// The heap's order: the copy due first on top.
constexpr auto kRelayLater = [](const auto& a, const auto& b) {
  // The standard heap keeps its greatest element in front, so "greater" has to mean "later" here.
  // Copies due at 5 ms and 9 ms leave the one at 5 ms in front.
  return a.due != b.due ? a.due > b.due : a.order > b.order;
};

}  // namespace

LossyRelay::LossyRelay(asio::ip::udp::endpoint server, RelayOptions options)
    : options_(std::move(options)), front_(relay_socket()), back_(relay_socket()), port_(relay_port_of(front_)),
      draws_(options_.seed) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The relay's sockets are IPv4, so the server's address must be too: to_v4 throws for an IPv6
  // one.
  address.sin_addr.s_addr = htonl(server.address().to_v4().to_uint());
  address.sin_port = htons(server.port());
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&address);
  server_.assign(raw, raw + sizeof address);
  // Started last, so the thread finds the server's address already set and can read it without
  // further care.
  thread_ = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
  // The flag comes first, or the join would never return; the sockets are closed after the join
  // because the thread polls them until it ends. Copies still held are dropped.
  stop_ = true;
  thread_.join();
  ::close(front_);
  ::close(back_);
}

asio::ip::udp::endpoint LossyRelay::endpoint() const {
  return asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port_);
}

void LossyRelay::black_out(RelayClock::duration how_long) {
  std::lock_guard lock(mutex_);
  // Replaces the earlier end instead of adding to it, so a shorter second call shortens the
  // blackout. Copies already held still leave, since darkness is checked on arrival.
  dark_until_ = RelayClock::now() + how_long;
}

std::vector<Relayed> LossyRelay::relayed() const {
  std::lock_guard lock(mutex_);
  return relayed_;
}

std::vector<std::size_t> LossyRelay::passed_on() const {
  std::lock_guard lock(mutex_);
  return passed_on_;
}

std::string LossyRelay::describe() const {
  return fmt::format("relay seed {} (loss {}, duplication {}, jitter 0-{} ms)", options_.seed, options_.loss,
                     options_.duplication, options_.jitter.count());
}

void LossyRelay::run() {
  while (!stop_) {
    int wait_ms = 2;
    {
      std::lock_guard lock(mutex_);
      if (!held_.empty()) {
        // Rounded up so that a copy due in 0.3 ms waits 1 ms; rounding down would give 0 and spin.
        // An overdue copy gives 0, and one due in 40 ms is capped at 2, so the loop soon sees new
        // arrivals and the stop flag.
        const auto until = std::chrono::ceil<std::chrono::milliseconds>(held_.front().due - RelayClock::now());
        wait_ms = static_cast<int>(std::clamp<std::int64_t>(until.count(), 0, 2));
      }
    }
    pollfd p[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
    const int ready = ::poll(p, 2, wait_ms);
    const RelayClock::time_point now = RelayClock::now();
    if (ready > 0) {
      if ((p[0].revents & POLLIN) != 0) take(front_, Way::ToServer, now);
      if ((p[1].revents & POLLIN) != 0) take(back_, Way::ToClient, now);
    }
    // Reads the clock again after taking, so a copy with no jitter leaves in the same round it
    // arrived.
    pass_due(RelayClock::now());
  }
}

// Reads every datagram waiting on `fd` and decides its fate.
void LossyRelay::take(int fd, Way way, RelayClock::time_point now) {
  std::vector<std::uint8_t> buffer(2048);
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
    // With MSG_DONTWAIT an empty queue gives -1, which ends the loop. A datagram of no bytes gives
    // 0 and is relayed like the others.
    if (got < 0) return;
    std::lock_guard lock(mutex_);
    if (way == Way::ToServer) {
      const auto* raw = reinterpret_cast<const std::uint8_t*>(&from);
      // The newest sender replaces the one before, so answers follow a client that changes its
      // port.
      client_.assign(raw, raw + length);
    }
    std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + got);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<std::int64_t> held_us(0, std::chrono::microseconds(options_.jitter).count());
    const double lose = chance(draws_);
    const double double_up = chance(draws_);
    const std::chrono::microseconds first(held_us(draws_));
    const std::chrono::microseconds second(held_us(draws_));
    const bool spared = options_.spared && options_.spared(bytes);
    Fate fate = Fate::Passed;
    // A blackout outranks everything, then loss, then doubling. With loss 0.1 and duplication 0.1,
    // draws of 0.07 and 0.02 give Lost, but a spared datagram with the same draws is doubled.
    if (now < dark_until_) {
      fate = Fate::BlackedOut;
    } else if (!spared && lose < options_.loss) {
      fate = Fate::Lost;
    } else if (double_up < options_.duplication) {
      fate = Fate::Doubled;
    }
    const std::size_t index = relayed_.size();
    relayed_.push_back(Relayed{way, fate, now, std::move(bytes)});
    if (fate == Fate::Lost || fate == Fate::BlackedOut) continue;
    // Holds an index, not a pointer, because the log may move its entries as it grows. Entries are
    // never removed, so the index stays right.
    held_.push_back(Held{now + first, next_order_++, index});
    std::push_heap(held_.begin(), held_.end(), kRelayLater);
    if (fate == Fate::Doubled) {
      held_.push_back(Held{now + second, next_order_++, index});
      std::push_heap(held_.begin(), held_.end(), kRelayLater);
    }
  }
}

void LossyRelay::pass_due(RelayClock::time_point now) {
  std::lock_guard lock(mutex_);
  while (!held_.empty() && held_.front().due <= now) {
    std::pop_heap(held_.begin(), held_.end(), kRelayLater);
    // pop_heap has moved the earliest copy to the back, where it can be taken off.
    const Held held = held_.back();
    held_.pop_back();
    const Relayed& datagram = relayed_[held.index];
    const bool to_server = datagram.way == Way::ToServer;
    const std::vector<std::uint8_t>& to = to_server ? server_ : client_;
    // Before the client has sent anything its address is empty, so a copy for it is dropped and
    // not counted.
    if (to.empty()) continue;
    // A copy the system does not take (a full buffer) is not counted as passed on.
    if (::sendto(to_server ? back_ : front_, datagram.bytes.data(), datagram.bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(to.data()), static_cast<socklen_t>(to.size())) >= 0) {
      passed_on_.push_back(held.index);
    }
  }
}

}  // namespace vey_transport::testing
