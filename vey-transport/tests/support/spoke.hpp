#pragma once
// A stand-in spoke for tests, on 127.0.0.1: the server's side of the open exchange, the handshake
// (with the test key pair), the admission and scripted payloads, built on the client's own codec and
// Noise code. It records everything the client sends.
//
//   StandInSpoke spoke({.admit = Admit::Joined});
//   auto answer = join(transport, spoke.endpoint(), opening);
//   spoke.send_payload({}, /*flag=*/true);
//   spoke.wait_for([&] { return spoke.client_datagrams().size() >= 3; });
#include <asio/ip/udp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/src/admission.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"
#include "vey-transport/tests/support/client_datagram.hpp"
#include "vey-transport/tests/support/payloads.hpp"

namespace vey_transport::testing {

using SpokeClock = std::chrono::steady_clock;

enum class Admit { Joined, Refused, Silent };

struct OpenedDatagram;

struct SpokeOptions {
  bool answer_opens = true;
  std::optional<std::string> build;               // the answer's build id; this build's when none
  int ignore_opens = 0;                           // the first n opens go unanswered
  bool answer_initiations = true;
  int damaged_responses = 0;                      // the first n responses do not authenticate
  Admit admit = Admit::Joined;
  vey_protocol::Refusal refusal = vey_protocol::Refusal::Full;  // when it refuses
  bool admission_asks_ack = false;
  // Before the admission, a payload whose admission sits in its second group, where the client
  // must not look for it.
  bool decoy_admission = true;
  // Clock-rate records before the admission (or refusal) in its group.
  int records_before_admission = 0;
  SpokeClock::duration keep_alive = std::chrono::milliseconds(20);  // zero: never
  std::uint16_t port = 0;                         // 0: one the system picks
  // Keep-alives carry an empty group whose tick rises by one each time.
  bool keep_alive_ticks = false;
  // A payload that carries records (the admission's included) and that no arrival report of the
  // client has shown for this long goes again, its groups in a payload of its own; zero: never.
  // Each time the same groups go again the wait doubles, up to four times this, so that a silent
  // client costs few counters. Over a lossy path this is what lets a join and a match get through.
  SpokeClock::duration resend{};
  // The payloads that answer an opened client datagram (never the goodbye), sent in order after
  // any admission; `opening` for the first datagram of a handshake. Runs on the spoke's thread with
  // its lock held: it must not call the spoke back. `tick` is the newest keep-alive tick.
  std::function<std::vector<std::vector<GroupBytes>>(const OpenedDatagram&, bool opening, std::uint64_t tick)>
      answer;
};

struct Arrived {
  SpokeClock::time_point time;  // when the system received it, not when the spoke's thread read it
  std::vector<std::uint8_t> bytes;
};

struct OpenedDatagram {
  SpokeClock::time_point time;
  std::uint64_t counter;
  std::optional<ReadDatagram> read;  // none for the goodbye
  std::vector<std::uint8_t> plaintext;
};

class StandInSpoke {
 public:
  static constexpr std::uint32_t kServerIndex = 0x5e0c0001;

  explicit StandInSpoke(SpokeOptions options = {});
  ~StandInSpoke();
  StandInSpoke(const StandInSpoke&) = delete;
  StandInSpoke& operator=(const StandInSpoke&) = delete;

  [[nodiscard]] asio::ip::udp::endpoint endpoint() const;

  [[nodiscard]] std::vector<Arrived> arrived() const;
  [[nodiscard]] std::vector<OpenedDatagram> client_datagrams() const;
  [[nodiscard]] std::size_t count_of(std::uint8_t type) const;
  // Waits up to 5 s for the condition, checked whenever something arrives.
  bool wait_for(const std::function<bool()>& done) const;

  // Scripted datagrams on the open link (after a handshake).
  void send_payload(const std::vector<GroupBytes>& groups, bool flag);
  void send_goodbye(vey_protocol::GoodbyeReason reason);
  // A payload sealed on the link as `send_payload` would send it, kept for the caller to send with
  // `send_raw` (or to send again).
  [[nodiscard]] std::vector<std::uint8_t> seal_payload(const std::vector<GroupBytes>& groups, bool flag);
  // Sends raw bytes to the client (its last address).
  void send_raw(std::span<const std::uint8_t> bytes);
  // Sends `bytes` to the client cut into datagrams of `each` bytes (the last may be shorter), dozens
  // to a system call that the system itself cuts (UDP segmentation offload) and without the spoke's
  // lock: one thread sends several times faster than the client can judge what it gets. Returns how
  // many datagrams the system took (it may still drop them at a full buffer). Any thread.
  std::size_t flood(std::span<const std::uint8_t> bytes, std::size_t each);
  // The client's session index of the open link (0 before a handshake).
  [[nodiscard]] std::uint32_t client_index() const;
  // Stops reading what the client sends (and with it the keep-alives) until `resume`, so that the
  // spoke's thread does nothing while a benchmark drives the link.
  void pause();
  void resume();
  void set_keep_alive(SpokeClock::duration every);
  // The counters of the payloads sent on the open link since its handshake, in sending order.
  [[nodiscard]] std::vector<std::uint64_t> sent_counters() const;
  // Those of them that carried the admission (more than one when it was sent again).
  [[nodiscard]] std::vector<std::uint64_t> admission_counters() const;
  // Closes the socket: the client's later sends are refused by the system.
  void close_socket();
  // Sends nothing at all (answers, keep-alives, scripted datagrams) for `how_long` from now, while
  // still recording what arrives.
  void go_silent(SpokeClock::duration how_long);

 private:
  void run();
  void handle(std::vector<std::uint8_t> bytes, SpokeClock::time_point now);
  // A payload kept until an arrival report shows it, to be sent again.
  struct Unreported {
    std::uint64_t counter;
    std::vector<GroupBytes> groups;
    bool flag;
    bool admission;
    SpokeClock::time_point sent;
    SpokeClock::duration wait;  // before it goes again
  };

  bool send_locked(std::span<const std::uint8_t> bytes);  // false when nothing went out
  // `wait` before payloads of records go again; `resend` when zero.
  void send_payload_locked(const std::vector<GroupBytes>& groups, bool flag, bool admission = false,
                           SpokeClock::duration wait = {});
  void reported_locked(const vey_protocol::session::ArrivalReport& report);
  void resend_locked(SpokeClock::time_point now);

  SpokeOptions options_;
  int fd_;
  std::uint16_t port_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Arrived> arrived_;
  std::vector<OpenedDatagram> opened_;
  int opens_seen_ = 0;
  std::optional<std::vector<std::uint8_t>> peer_;  // sockaddr bytes of the client
  std::shared_ptr<const noise::Keys> keys_;
  std::optional<noise::SendCipher> cipher_;
  std::uint32_t client_index_ = 0;
  bool admitted_ = false;
  std::optional<std::uint64_t> newest_client_counter_;
  SpokeClock::time_point last_keep_alive_{};
  SpokeClock::time_point silent_until_{};
  std::uint64_t tick_ = 0;
  std::vector<std::uint64_t> sent_counters_;
  std::vector<std::uint64_t> admission_counters_;
  std::vector<Unreported> unreported_;
  // The last initiation answered and its response: the same initiation again (a resend, or a copy
  // the network made) gets the same response, and the keys stay those the client already holds.
  std::vector<std::uint8_t> last_initiation_;
  std::vector<std::uint8_t> last_response_;
  std::thread thread_;
};

}  // namespace vey_transport::testing
