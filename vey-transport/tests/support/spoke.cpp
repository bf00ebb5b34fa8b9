/*
 * Answers a client's datagrams on a loopback UDP socket from one background thread. An open gets a
 * build answer, an initiation gets a response and sets the link's keys, and the first transport
 * datagram that opens normally draws the admission, after which keep-alives and scripted answers
 * flow. Test threads share the link state with that thread through one mutex; handle() and the
 * methods ending in _locked expect their caller to hold it. Nothing can be sent before a first
 * datagram has arrived, since the client's address comes from there.
 */
#include "vey-transport/tests/support/spoke.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "protocol/src/build_id.hpp"
#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/bytes.hpp"

namespace vey_transport::testing {

StandInSpoke::StandInSpoke(SpokeOptions options) : options_(std::move(options)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(options_.port);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // With options_.port 0 the system picks the port at bind, so the bound address is read back to
  // learn it.
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  int buffer = 4 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // The system stamps each datagram as it arrives, so the times the tests judge do not depend on
  // when this thread gets to run on a loaded machine.
  int stamp = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
  thread_ = std::thread([this] { run(); });
}

StandInSpoke::~StandInSpoke() {
  stop_ = true;
  // Joined before the lock is taken: run() needs the mutex to finish its pass, so joining under it
  // could hang.
  thread_.join();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
}

asio::ip::udp::endpoint StandInSpoke::endpoint() const {
  return asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port_);
}

std::vector<Arrived> StandInSpoke::arrived() const {
  std::lock_guard lock(mutex_);
  return arrived_;
}

std::vector<OpenedDatagram> StandInSpoke::client_datagrams() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::size_t StandInSpoke::count_of(std::uint8_t type) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const Arrived& a : arrived_) count += !a.bytes.empty() && a.bytes[0] == type;
  return count;
}

// The condition runs without the lock, because it may call methods such as count_of() that take
// the same mutex. A notification between the check and the wait is missed, so the 5 ms limit on
// each wait brings the next check anyway.
bool StandInSpoke::wait_for(const std::function<bool()>& done) const {
  const auto until = SpokeClock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (SpokeClock::now() >= until) return false;
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

// The steady-clock time at which the system stamped the datagram: its stamp is wall-clock time, so
// the datagram's age on the wall clock is taken back from the steady clock's present.
SpokeClock::time_point arrival_time(const msghdr& message) {
  const SpokeClock::time_point now = SpokeClock::now();
  msghdr& m = const_cast<msghdr&>(message);
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto stamped = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    const auto age = std::chrono::duration_cast<SpokeClock::duration>(wall - stamped);
    // A stamp 3 ms behind the wall clock gives now - 3 ms. An age of zero or less, as after the
    // wall clock was set back, gives now, so no arrival lies in the future.
    return age > SpokeClock::duration::zero() ? now - age : now;
  }
  return now;
}

}  // namespace

// Each pass takes at most one datagram and then sees to keep-alives and resends, so a steady
// stream from the client does not hold the timers back.
void StandInSpoke::run() {
  std::vector<std::uint8_t> buffer(2048);
  while (!stop_) {
    int fd;
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
    }
    if (fd < 0 || paused_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 2);
    const auto now = SpokeClock::now();
    if (ready > 0 && (p.revents & POLLIN) != 0) {
      sockaddr_in from{};
      iovec data{buffer.data(), buffer.size()};
      alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(timespec))];
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      // Poll can report a datagram that the system then discards, so the read must not block.
      const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
      if (got >= 0) {
        std::lock_guard lock(mutex_);
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&from);
        peer_ = std::vector<std::uint8_t>(raw, raw + message.msg_namelen);
        handle(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got), arrival_time(message));
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    // With a period of zero the time test would hold in each pass, hence the separate check. The
    // period counts from the pass that sent: at 20 ms, a keep-alive sent at 21 ms puts the next at
    // 41 ms.
    if (admitted_ && options_.keep_alive > SpokeClock::duration::zero() && now - last_keep_alive_ >= options_.keep_alive) {
      last_keep_alive_ = now;
      if (options_.keep_alive_ticks) {
        send_payload_locked({GroupBytes{++tick_, {}}}, false);
      } else {
        send_payload_locked({}, false);
      }
    }
    resend_locked(now);
  }
}

void StandInSpoke::handle(std::vector<std::uint8_t> bytes, SpokeClock::time_point now) {
  arrived_.push_back(Arrived{now, bytes});
  auto parsed = wire::parse(bytes);
  if (!parsed) return;
  if (std::holds_alternative<wire::datagram::Open>(*parsed)) {
    // With ignore_opens 2 the count reaches 1 and 2 without an answer, and the third open is the
    // first past the test.
    if (!options_.answer_opens || ++opens_seen_ <= options_.ignore_opens) return;
    std::vector<std::uint8_t> answer{1};
    const std::string build = options_.build.value_or(std::string(vey_protocol::BuildId::this_build().text()));
    // The last of these bytes is the build text's length, so the text may have at most 255
    // characters. A build of 12 characters makes an answer of 1 + 7 + 12 + 16 = 36 bytes.
    answer.insert(answer.end(), {'V', 'E', 'Y', 'p', 1, 0, static_cast<std::uint8_t>(build.size())});
    answer.insert(answer.end(), build.begin(), build.end());
    for (int i = 0; i < 16; ++i) answer.push_back(static_cast<std::uint8_t>(0xc0 + i));
    send_locked(answer);
  } else if (const auto* initiation = std::get_if<wire::datagram::Initiation>(&*parsed)) {
    if (!options_.answer_initiations) return;
    if (!last_response_.empty() && bytes == last_initiation_) {
      send_locked(last_response_);
      return;
    }
    auto pair = *noise::primitives::from_secret(key_from_hex(kTestServerSecret));
    noise::HandshakeState responder = noise::HandshakeState::responder(pair);
    std::vector<std::uint8_t> payload;
    if (!responder.read_message(initiation->message, payload)) return;
    auto message = *noise::write_whole<noise::kHandshakeMessageBytes>(responder);
    std::vector<std::uint8_t> response{3};
    // Both indexes go out lowest byte first, the client's before the server's: 0x5e0c0001 becomes
    // 01 00 0c 5e.
    for (int i = 0; i < 4; ++i) response.push_back(static_cast<std::uint8_t>(initiation->index >> (8 * i)));
    for (int i = 0; i < 4; ++i) response.push_back(static_cast<std::uint8_t>(kServerIndex >> (8 * i)));
    response.insert(response.end(), message.begin(), message.end());
    if (options_.damaged_responses > 0) {
      --options_.damaged_responses;
      // One flipped bit makes authentication fail. The link state stays as it was and this
      // response is not remembered, so the same initiation again is handled afresh.
      response.back() ^= 1;
    } else {
      // What belongs to the former link goes with its keys, so none of its payloads is sent again
      // under the new ones. arrived_, opened_ and tick_ run on across handshakes.
      keys_ = *responder.split();
      client_index_ = initiation->index;
      cipher_.emplace(keys_, client_index_);
      sent_counters_.clear();
      admission_counters_.clear();
      unreported_.clear();
      admitted_ = false;
      newest_client_counter_.reset();
      last_initiation_ = bytes;
      last_response_ = response;
    }
    send_locked(response);
  } else if (const auto* transport = std::get_if<wire::datagram::Transport>(&*parsed)) {
    if (!keys_ || transport->receiver != kServerIndex) return;
    std::vector<std::uint8_t> plaintext;
    if (!keys_->open(transport->counter, transport->ciphertext, plaintext)) return;
    const bool goodbye = transport->counter == noise::kGoodbyeCounter;
    opened_.push_back(OpenedDatagram{now, transport->counter,
                                     goodbye ? std::nullopt : read_client_datagram(plaintext), plaintext});
    if (goodbye) return;
    if (opened_.back().read && opened_.back().read->report) reported_locked(*opened_.back().read->report);
    // A late datagram must not move the acknowledgement back: after 7, a 5 leaves 7.
    newest_client_counter_ = std::max(newest_client_counter_.value_or(0), transport->counter);
    // Read before admitted_ changes below, so that options_.answer gets true for the datagram that
    // brought the admission.
    const bool opening = !admitted_;
    if (!admitted_ && options_.admit != Admit::Silent) {
      // The first datagram carries the opening record: answer the join.
      std::optional<vey_protocol::Refusal> refusal;
      if (options_.admit == Admit::Refused) refusal.emplace(options_.refusal);
      if (options_.decoy_admission) {
        send_payload_locked({GroupBytes{1, clock_rate_record()}, GroupBytes{1, admission_record(refusal)}},
                            options_.admission_asks_ack);
      }
      std::vector<std::uint8_t> group;
      for (int i = 0; i < options_.records_before_admission; ++i) {
        const auto record = clock_rate_record();
        group.insert(group.end(), record.begin(), record.end());
      }
      const auto admission = admission_record(refusal);
      group.insert(group.end(), admission.begin(), admission.end());
      send_payload_locked({GroupBytes{1, group}}, options_.admission_asks_ack, /*admission=*/true);
      // After a refusal this stays false, so each further client datagram that opens, save the
      // goodbye, is refused again and no keep-alives start.
      admitted_ = options_.admit == Admit::Joined;
      last_keep_alive_ = now;
    }
    if (admitted_ && options_.answer) {
      for (const auto& groups : options_.answer(opened_.back(), opening, tick_)) send_payload_locked(groups, false);
    }
  }
}

bool StandInSpoke::send_locked(std::span<const std::uint8_t> bytes) {
  if (!peer_ || fd_ < 0 || SpokeClock::now() < silent_until_) return false;
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(peer_->data()),
                  static_cast<socklen_t>(peer_->size())) >= 0;
}

void StandInSpoke::send_payload_locked(const std::vector<GroupBytes>& groups, bool flag, bool admission,
                                       SpokeClock::duration wait) {
  if (!cipher_) return;
  std::optional<vey_protocol::session::NewestAck> ack;
  if (newest_client_counter_) ack = vey_protocol::session::NewestAck{*newest_client_counter_, 0};
  std::vector<std::uint8_t> datagram;
  const auto counter = cipher_->seal(server_payload(ack, flag, groups), datagram);
  if (!counter) return;
  if (send_locked(datagram)) {
    sent_counters_.push_back(*counter);
    if (admission) admission_counters_.push_back(*counter);
  }
  // Payloads without records, such as keep-alives, are not kept, as losing one costs no record.
  const bool records = std::ranges::any_of(groups, [](const GroupBytes& g) { return !g.records.empty(); });
  // Kept whether or not it went out: a silent spoke's payload is as lost as one the network lost.
  if (records && options_.resend > SpokeClock::duration::zero()) {
    const SpokeClock::duration after = wait > SpokeClock::duration::zero() ? wait : options_.resend;
    unreported_.push_back(Unreported{*counter, groups, flag, admission, SpokeClock::now(), after});
  }
}

// The payloads the report shows arrived: its newest, and the 64 before it that its map marks.
void StandInSpoke::reported_locked(const vey_protocol::session::ArrivalReport& report) {
  std::erase_if(unreported_, [&](const Unreported& u) {
    const std::uint64_t n = report.newest;
    const std::uint64_t c = u.counter;
    // With newest 10, counter 7 is bit 10 - 7 - 1 = 2 of the map. The limit of 64 keeps the shift
    // within 0 to 63, and counters above the newest stay kept.
    return c == n || (c < n && n - c <= 64 && ((report.earlier >> (n - c - 1)) & 1) != 0);
  });
}

void StandInSpoke::resend_locked(SpokeClock::time_point now) {
  if (options_.resend <= SpokeClock::duration::zero() || !admitted_) return;
  std::vector<Unreported> kept;
  std::vector<Unreported> due;
  // Split first, because send_payload_locked() appends to unreported_ and would upset a loop over
  // it. A payload sent earlier in the same pass can have u.sent after now; the difference is then
  // negative and it waits.
  for (Unreported& u : unreported_) (now - u.sent >= u.wait ? due : kept).push_back(std::move(u));
  unreported_ = std::move(kept);
  for (const Unreported& u : due) {
    // Sealed anew under another counter. With resend at 100 ms the waits run 100, 200, 400 and
    // then 400 ms each time.
    send_payload_locked(u.groups, u.flag, u.admission, std::min(2 * u.wait, 4 * options_.resend));
  }
}

void StandInSpoke::send_payload(const std::vector<GroupBytes>& groups, bool flag) {
  std::lock_guard lock(mutex_);
  send_payload_locked(groups, flag);
}

// Sealed straight from keys_ and not through cipher_, so it is absent from sent_counters() and is
// not repeated. admitted_ stays as it is, so keep-alives go on afterwards.
void StandInSpoke::send_goodbye(vey_protocol::GoodbyeReason reason) {
  std::lock_guard lock(mutex_);
  if (!keys_) return;
  std::vector<std::uint8_t> datagram;
  if (noise::seal_goodbye(*keys_, client_index_, reason, datagram)) send_locked(datagram);
}

// Empty before a handshake. The payload is neither listed in sent_counters() nor kept for
// resending, even once the caller sends it.
std::vector<std::uint8_t> StandInSpoke::seal_payload(const std::vector<GroupBytes>& groups, bool flag) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> datagram;
  if (!cipher_) return datagram;
  std::optional<vey_protocol::session::NewestAck> ack;
  if (newest_client_counter_) ack = vey_protocol::session::NewestAck{*newest_client_counter_, 0};
  static_cast<void>(cipher_->seal(server_payload(ack, flag, groups), datagram));
  return datagram;
}

std::uint32_t StandInSpoke::client_index() const {
  std::lock_guard lock(mutex_);
  return client_index_;
}

void StandInSpoke::pause() { paused_ = true; }
void StandInSpoke::resume() { paused_ = false; }

void StandInSpoke::send_raw(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  send_locked(bytes);
}

// Works on copies of the socket and address, so the sends hold no lock. `each` must be above zero,
// since it divides, and fit the 16-bit segment size. At 1200 bytes, 65000 / 1200 = 54 is capped to
// 48 datagrams a call; at 2000 it is 32.
std::size_t StandInSpoke::flood(std::span<const std::uint8_t> bytes, std::size_t each) {
  int fd;
  std::vector<std::uint8_t> peer;
  {
    std::lock_guard lock(mutex_);
    if (!peer_ || fd_ < 0) return 0;
    fd = fd_;
    peer = *peer_;
  }
  // Well inside both the system's 64 segments and a UDP datagram's 65507 bytes.
  const std::size_t per_call = std::max<std::size_t>(1, std::min<std::size_t>(48, 65000 / each));
  const auto segment = static_cast<std::uint16_t>(each);
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = std::min(per_call * each, bytes.size() - at);
    iovec data{const_cast<std::uint8_t*>(bytes.data() + at), length};
    alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof segment)]{};
    msghdr message{};
    message.msg_name = peer.data();
    message.msg_namelen = static_cast<socklen_t>(peer.size());
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_UDP;
    c->cmsg_type = UDP_SEGMENT;
    c->cmsg_len = CMSG_LEN(sizeof segment);
    std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
    if (::sendmsg(fd, &message, 0) < 0) break;
    at += length;
  }
  // Rounds up for a short last datagram: 2500 bytes at 1000 each count as 3.
  return (at + each - 1) / each;
}

void StandInSpoke::set_keep_alive(SpokeClock::duration every) {
  std::lock_guard lock(mutex_);
  options_.keep_alive = every;
}

// The -1 left behind makes run() idle and send_locked() return false, and keeps the destructor
// from closing the descriptor twice.
void StandInSpoke::close_socket() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace vey_transport::testing

namespace vey_transport::testing {

std::vector<std::uint64_t> StandInSpoke::sent_counters() const {
  std::lock_guard lock(mutex_);
  return sent_counters_;
}

std::vector<std::uint64_t> StandInSpoke::admission_counters() const {
  std::lock_guard lock(mutex_);
  return admission_counters_;
}

// Replaces any earlier end instead of adding to it, so a call with zero ends the silence at once.
void StandInSpoke::go_silent(SpokeClock::duration how_long) {
  std::lock_guard lock(mutex_);
  silent_until_ = SpokeClock::now() + how_long;
}

}  // namespace vey_transport::testing
