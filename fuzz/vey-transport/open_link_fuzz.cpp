// The open link's receive path from arbitrary server plaintexts: each is sealed with the server's
// keys at a counter the input chooses, then goes through the session index, the replay window,
// decryption, the payload head and its acknowledgement, the arrival map and the search for an
// admission, as the receive task takes it. The client sends between datagrams, so acknowledgements
// can name datagrams in its sent log.
//
// Input: chunks of [control][parameter][length: 2 bytes][plaintext]. Control bits 0-1 pick the
// counter (the next one, one below the newest by the parameter, a jump ahead by 4 × the parameter,
// the goodbye's); bit 2 addresses another session index; bit 3 damages the ciphertext; bit 4 sends a
// client datagram afterwards; bit 5 queues a record first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "vey-transport/src/client/open_link.hpp"
#include "vey-transport/src/client/receiving.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/session_keys.hpp"

namespace {

using namespace vey_transport;
using client::Received;
namespace received = client::received;

constexpr std::uint32_t kOwnIndex = 0x0c11e47;
constexpr std::uint32_t kServerIndex = 0x5e0c0001;

void require(bool holds) {
  if (!holds) std::abort();
}

const testing::SessionKeys& keys() {
  static const testing::SessionKeys k = testing::session_keys();
  return k;
}

Received deliver(client::OpenLink& link, std::uint32_t index, std::uint64_t counter,
                 std::span<const std::uint8_t> plaintext, bool damage, client::Clock::time_point at,
                 client::Counters& counters, std::vector<std::uint8_t>& datagram) {
  datagram.clear();
  noise::write_transport_head(index, counter, datagram);
  require(keys().server->seal(counter, plaintext, datagram).has_value());
  if (damage) datagram.back() ^= 0x40;
  const auto parsed = wire::parse(datagram);
  if (!parsed) return received::Dropped{};  // longer than a datagram may be
  const auto& t = std::get<wire::datagram::Transport>(*parsed);
  return link.receive(t.receiver, t.counter, t.ciphertext, at, counters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [joiner, end] = client::make_link(nullptr);
  client::Counters counters;
  client::Clock::time_point now{};
  client::OpenLink link(keys().client, kOwnIndex, kServerIndex, std::move(end), now);
  link.queue(vey_protocol::session::client_record::Bytes{{1, 2, 3}});
  std::vector<std::uint8_t> out;
  require(link.seal_next(out, now).has_value());

  std::uint64_t newest = 0;
  std::vector<std::uint8_t> datagram;
  std::span<const std::uint8_t> rest(data, size);
  while (rest.size() >= 4) {
    const std::uint8_t control = rest[0];
    const std::uint8_t parameter = rest[1];
    const std::size_t length = std::min<std::size_t>((rest[2] | (rest[3] << 8)) % 1200, rest.size() - 4);
    const std::span<const std::uint8_t> plaintext = rest.subspan(4, length);
    rest = rest.subspan(4 + length);
    now += std::chrono::milliseconds(1 + parameter % 7);

    std::uint64_t counter = 0;
    switch (control & 3) {
      case 0: counter = newest + 1; break;
      case 1: counter = newest >= parameter ? newest - parameter : 0; break;
      case 2: counter = newest + 4 * std::uint64_t{parameter}; break;
      default: counter = noise::kGoodbyeCounter; break;
    }
    if ((control & 0x20) != 0) {
      static_cast<void>(joiner.sender.send(vey_protocol::session::client_record::Bytes{{parameter}}));
    }
    const std::uint32_t index = (control & 4) != 0 ? kOwnIndex ^ 1 : kOwnIndex;
    const std::size_t pending_before = link.outgoing().pending().size();
    Received got = deliver(link, index, counter, plaintext, (control & 8) != 0, now, counters, datagram);
    require(link.outgoing().pending().size() <= pending_before);

    if (auto* payload = std::get_if<received::Payload>(&got)) {
      require(index == kOwnIndex && (control & 8) == 0 && counter != noise::kGoodbyeCounter);
      require(payload->bytes.size() == plaintext.size() && payload->counter == counter);
      require(!payload->round_trip || *payload->round_trip >= client::Clock::duration::zero());
      newest = std::max(newest, counter);
      link.record_arrival(counter, datagram.size(), now);
      static_cast<void>(client::find_admission(payload->bytes));
      // Taken once: the same counter again never passes the window.
      Received again = deliver(link, index, counter, plaintext, false, now, counters, datagram);
      require(std::holds_alternative<received::Dropped>(again));
    } else if (std::holds_alternative<received::Goodbye>(got)) {
      require(counter == noise::kGoodbyeCounter && !plaintext.empty());
    }
    if ((control & 0x10) != 0) require(link.seal_next(out, now).has_value() && out.size() <= wire::kMaxDatagramBytes);
  }
  return 0;
}
