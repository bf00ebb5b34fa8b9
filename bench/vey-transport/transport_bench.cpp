// The link's hot paths and its handshake: sealing full 1200-byte datagrams beside the cipher's own
// sealing of the same bytes (the limit), taking full server
// datagrams through the open link (parse, session index, replay window, decryption, payload head,
// arrival map) beside the cipher's own opening of the same datagrams, the whole receive path from the socket to the session thread and back, the Noise
// handshake computed by both ends, and a whole join against the stand-in spoke over loopback. The
// "allocs" counter is heap allocations per datagram (operator new is counted for the whole program).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/support/allocation_counter.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-transport/src/client/open_link.hpp"
#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/harness.hpp"
#include "vey-transport/tests/support/payloads.hpp"
#include "vey-transport/tests/support/session_keys.hpp"
#include "vey-transport/tests/support/spoke.hpp"


namespace {

using namespace vey_transport;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOwnIndex = 0x0c11e47;

void per_datagram(benchmark::State& state, std::uint64_t allocations_before, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations.load() - allocations_before),
                                                benchmark::Counter::kAvgIterations);
}

// The largest plaintext a datagram holds, sealed into a reused buffer.
void BM_SealDatagram(benchmark::State& state) {
  const auto keys = testing::session_keys();
  noise::SendCipher cipher(keys.client, 0x5e0c0001);
  const std::vector<std::uint8_t> plaintext(noise::kMaxPlaintextBytes, 0x3c);
  std::vector<std::uint8_t> out;
  out.reserve(wire::kMaxDatagramBytes);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    out.clear();
    auto counter = cipher.seal(plaintext, out);
    benchmark::DoNotOptimize(counter);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.size() != wire::kMaxDatagramBytes) state.SkipWithError("the datagram is not 1200 bytes");
  per_datagram(state, before, wire::kMaxDatagramBytes);
}
BENCHMARK(BM_SealDatagram);

// The limit of sealing and opening: the library's ChaCha20-Poly1305 alone, keyed once, given only
// the nonce per datagram, into a buffer of the right size. No head, no counter, no checks.
struct RawCipher {
  explicit RawCipher(bool encrypt) : ctx(EVP_CIPHER_CTX_new()) {
    const noise::Key key = testing::key_from_hex(testing::kTestServerSecret);
    EVP_CipherInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  }
  RawCipher(const RawCipher&) = delete;
  RawCipher& operator=(const RawCipher&) = delete;
  ~RawCipher() { EVP_CIPHER_CTX_free(ctx); }
  static std::array<std::uint8_t, 12> nonce(std::uint64_t counter) {
    std::array<std::uint8_t, 12> iv{};
    for (int i = 0; i < 8; ++i) iv[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    return iv;
  }
  EVP_CIPHER_CTX* ctx;
};

void BM_RawSealDatagram(benchmark::State& state) {
  RawCipher raw(true);
  const std::vector<std::uint8_t> plaintext(noise::kMaxPlaintextBytes, 0x3c);
  std::vector<std::uint8_t> out(plaintext.size() + noise::primitives::kTagBytes);
  std::uint64_t counter = 0;
  bool ok = true;
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    const auto iv = RawCipher::nonce(counter++);
    int length = 0;
    ok &= EVP_EncryptInit_ex(raw.ctx, nullptr, nullptr, nullptr, iv.data()) == 1;
    ok &= EVP_EncryptUpdate(raw.ctx, out.data(), &length, plaintext.data(), static_cast<int>(plaintext.size())) == 1;
    ok &= EVP_EncryptFinal_ex(raw.ctx, out.data() + plaintext.size(), &length) == 1;
    ok &= EVP_CIPHER_CTX_ctrl(raw.ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(noise::primitives::kTagBytes),
                              out.data() + plaintext.size()) == 1;
    benchmark::DoNotOptimize(out.data());
  }
  if (!ok) state.SkipWithError("the cipher failed");
  per_datagram(state, before, wire::kMaxDatagramBytes);
}
BENCHMARK(BM_RawSealDatagram);

// The ciphertexts of the datagrams `BM_OpenLinkReceive` takes (same length, same counters), opened
// and checked one after another.
void BM_RawOpenDatagram(benchmark::State& state) {
  constexpr std::size_t kBatch = 4096;
  RawCipher sealer(true);
  RawCipher raw(false);
  const std::size_t body = wire::kMaxDatagramBytes - noise::kTransportHeadBytes - noise::primitives::kTagBytes;
  const std::vector<std::uint8_t> plaintext(body, 0x3c);
  std::vector<std::vector<std::uint8_t>> batch(kBatch, std::vector<std::uint8_t>(body + noise::primitives::kTagBytes));
  for (std::size_t i = 0; i < kBatch; ++i) {
    const auto iv = RawCipher::nonce(i + 1);
    int length = 0;
    EVP_EncryptInit_ex(sealer.ctx, nullptr, nullptr, nullptr, iv.data());
    EVP_EncryptUpdate(sealer.ctx, batch[i].data(), &length, plaintext.data(), static_cast<int>(body));
    EVP_EncryptFinal_ex(sealer.ctx, batch[i].data() + body, &length);
    EVP_CIPHER_CTX_ctrl(sealer.ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(noise::primitives::kTagBytes),
                        batch[i].data() + body);
  }
  std::vector<std::uint8_t> out(body);
  std::size_t next = 0;
  std::uint64_t opened = 0;
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    const std::vector<std::uint8_t>& sealed = batch[next];
    const auto iv = RawCipher::nonce(next + 1);
    next = (next + 1) % kBatch;
    std::array<std::uint8_t, noise::primitives::kTagBytes> tag{};
    std::copy(sealed.end() - noise::primitives::kTagBytes, sealed.end(), tag.begin());
    int length = 0;
    EVP_DecryptInit_ex(raw.ctx, nullptr, nullptr, nullptr, iv.data());
    EVP_DecryptUpdate(raw.ctx, out.data(), &length, sealed.data(), static_cast<int>(body));
    EVP_CIPHER_CTX_ctrl(raw.ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag.size()), tag.data());
    opened += EVP_DecryptFinal_ex(raw.ctx, out.data() + body, &length) == 1 ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
  }
  if (opened != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a datagram did not open");
  per_datagram(state, before, wire::kMaxDatagramBytes);
}
BENCHMARK(BM_RawOpenDatagram);

// Full 1200-byte server datagrams in counter order, each acknowledging nothing the client logged,
// carrying one group of stream-record bytes. A fresh link takes every batch, so the replay window
// passes the same counters again.
void BM_OpenLinkReceive(benchmark::State& state) {
  constexpr std::size_t kBatch = 4096;
  const auto keys = testing::session_keys();
  const std::size_t group_bytes = noise::kMaxPlaintextBytes - 1 - 1 - 2;  // head, tick, length
  const auto plaintext =
      testing::server_payload(std::nullopt, false, {testing::GroupBytes{1, std::vector<std::uint8_t>(group_bytes, 0)}});
  std::vector<std::vector<std::uint8_t>> batch(kBatch);
  for (std::size_t i = 0; i < kBatch; ++i) {
    noise::SendCipher cipher(keys.server, kOwnIndex, i + 1);
    if (!cipher.seal(plaintext, batch[i])) state.SkipWithError("sealing failed");
  }
  if (batch[0].size() != wire::kMaxDatagramBytes) state.SkipWithError("the datagram is not 1200 bytes");

  client::Counters counters;
  std::size_t next = kBatch;
  std::optional<std::pair<client::Link, client::LinkEnd>> ends;
  std::optional<client::OpenLink> link;
  std::uint64_t taken = 0;
  const std::uint64_t before = allocations.load();
  std::uint64_t paused_allocations = 0;
  for (auto _ : state) {
    if (next == kBatch) {
      state.PauseTiming();
      const std::uint64_t at = allocations.load();
      link.reset();
      ends.emplace(client::make_link(nullptr));
      link.emplace(keys.client, kOwnIndex, 0x5e0c0001, std::move(ends->second), Clock::now());
      next = 0;
      paused_allocations += allocations.load() - at;
      state.ResumeTiming();
    }
    const std::vector<std::uint8_t>& datagram = batch[next++];
    const auto parsed = wire::parse(datagram);
    const auto& t = std::get<wire::datagram::Transport>(*parsed);
    const Clock::time_point arrival = Clock::now();
    auto received = link->receive(t.receiver, t.counter, t.ciphertext, arrival, counters);
    if (auto* payload = std::get_if<client::received::Payload>(&received)) {
      link->record_arrival(payload->counter, datagram.size(), arrival);
      ++taken;
    }
    benchmark::DoNotOptimize(received);
  }
  if (taken != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("a datagram was dropped");
  per_datagram(state, before + paused_allocations, wire::kMaxDatagramBytes);
}
BENCHMARK(BM_OpenLinkReceive);

// What the session thread does with a payload here: every record of every group decoded.
std::size_t decode_records(std::span<const std::uint8_t> plaintext) {
  std::size_t records = 0;
  auto split = vey_protocol::session::groups(plaintext);
  if (!split) return 0;
  while (auto group = split->second.next()) {
    if (!*group) return records;
    vey_protocol::codec::BitReader reader = (*group)->reader();
    while (!reader.is_empty()) {
      auto record = vey_protocol::codec::decode(reader);
      if (!record) return records;
      ++records;
    }
  }
  return records;
}

// Server datagrams through the real receive task on loopback, in windows of 32: the socket, the
// parse, the open link, the arrival map, the acknowledging datagram after every 16 arrivals, the
// event in the link's queue; then on this thread, as the session thread would, the payload's
// records decoded and the event dropped. The argument is the number of 3-byte records in the one
// group (387 nearly fill a 1200-byte datagram). The spoke's thread is paused while the datagrams flow, so
// "allocs" counts the receive task and this thread: per datagram, from the socket to the event's
// end.
void BM_ReceivePathToTheSession(benchmark::State& state) {
  constexpr std::size_t kWindow = 32;
  constexpr std::size_t kSealed = 4096;
  const auto records = static_cast<std::size_t>(state.range(0));
  testing::Harness harness(testing::real_config(), client::steady_timing());
  testing::StandInSpoke spoke({.decoy_admission = false, .keep_alive = Clock::duration::zero()});
  auto answer = harness.join(spoke.endpoint());
  if (!answer || !answer->link) {
    state.SkipWithError("the join failed");
    return;
  }
  client::Link& link = *answer->link;
  if (!link.events.recv_for(std::chrono::seconds(1))) state.SkipWithError("no admission event");
  std::vector<std::uint8_t> group;
  for (std::size_t i = 0; i < records; ++i) {
    const auto record = testing::clock_rate_record();
    group.insert(group.end(), record.begin(), record.end());
  }
  const std::vector<testing::GroupBytes> groups{testing::GroupBytes{1, group}};
  spoke.pause();

  std::vector<std::vector<std::uint8_t>> sealed;
  std::size_t next = kSealed;
  std::uint64_t decoded = 0;
  const auto window = [&] {
    for (std::size_t i = 0; i < kWindow; ++i) spoke.send_raw(sealed[next + i]);
    next += kWindow;
    for (std::size_t i = 0; i < kWindow; ++i) {
      auto event = link.events.recv_for(std::chrono::seconds(1));
      if (!event || !std::holds_alternative<client::link_event::Payload>(*event)) return false;
      decoded += decode_records(std::get<client::link_event::Payload>(*event).bytes);
    }
    return true;
  };
  const auto reseal = [&] {
    sealed.clear();
    for (std::size_t i = 0; i < kSealed; ++i) sealed.push_back(spoke.seal_payload(groups, false));
    next = 0;
  };
  // The payload pool and the queues grow to their working size first; what that costs is not per
  // datagram. (The log of sent datagrams goes on doubling now and then until it holds 3 s of them.)
  reseal();
  while (next < kSealed) {
    if (!window()) state.SkipWithError("a datagram did not arrive as a payload");
  }
  decoded = 0;
  std::uint64_t paused_allocations = 0;
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    if (next == kSealed) {
      state.PauseTiming();
      const std::uint64_t at = allocations.load();
      reseal();
      paused_allocations += allocations.load() - at;
      state.ResumeTiming();
    }
    if (!window()) {
      state.SkipWithError("a datagram did not arrive as a payload");
      break;
    }
  }
  const std::uint64_t datagrams = static_cast<std::uint64_t>(state.iterations()) * kWindow;
  if (decoded != datagrams * records) state.SkipWithError("a record did not decode");
  state.SetItemsProcessed(static_cast<std::int64_t>(datagrams));
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before - paused_allocations) / static_cast<double>(datagrams));
  // An inverted rate is seconds per count: counted in billions, it is nanoseconds per datagram.
  state.counters["ns/datagram"] = benchmark::Counter(static_cast<double>(datagrams) * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  spoke.resume();
}
BENCHMARK(BM_ReceivePathToTheSession)->Arg(4)->Arg(387)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both messages of Noise_NK_25519_ChaChaPoly_BLAKE2s computed in one thread: the client's
// start and finish, and the responder's work between them.
void BM_Handshake(benchmark::State& state) {
  const auto server = *noise::primitives::from_secret(testing::key_from_hex(testing::kTestServerSecret));
  std::vector<std::uint8_t> payload;
  for (auto _ : state) {
    auto initiator = noise::Initiator::start(server.public_key);
    noise::HandshakeState responder = noise::HandshakeState::responder(server);
    payload.clear();
    if (!responder.read_message(initiator->message(), payload)) state.SkipWithError("the responder refused");
    auto response = noise::write_whole<noise::kHandshakeMessageBytes>(responder);
    auto keys = std::move(*initiator).finish(*response);
    if (!keys) state.SkipWithError("the handshake did not finish");
    benchmark::DoNotOptimize(keys);
  }
}
BENCHMARK(BM_Handshake);

// A whole join over loopback: open, answer, initiation, response, the opening record and the
// admission, through the receive task and the stand-in spoke's thread.
void BM_JoinOverLoopback(benchmark::State& state) {
  testing::Harness harness(testing::real_config(), client::steady_timing());
  testing::StandInSpoke spoke({.keep_alive = Clock::duration::zero()});
  for (auto _ : state) {
    auto answer = harness.join(spoke.endpoint());
    if (!answer || !answer->link) {
      state.SkipWithError("the join failed");
      break;
    }
  }
}
BENCHMARK(BM_JoinOverLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
