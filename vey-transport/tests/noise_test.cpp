// The Noise handshake and sealing, checked against an independent implementation (dissononce).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "vey-common/src/error/debug_text.hpp"
#include "vey-common/src/error/json.hpp"
#include "vey-transport/src/noise/handshake.hpp"
#include "vey-transport/src/noise/send_cipher.hpp"
#include "vey-transport/src/wire/datagram.hpp"
#include "vey-transport/tests/support/bytes.hpp"
#include "vey-common/tests/helpers/test_paths.hpp"

namespace vey_transport::noise {
namespace {

using testing::from_hex;
using testing::key_from_hex;
using testing::to_hex;

// Produced once by tests/python/noise_responder.py vector (dissononce 0.34).
constexpr const char* kStaticSecret = "010b05c198d5c544791ab0ea7e5a1cd9e071e2367a4fc559770c6735369a3392";
// The public half of kStaticSecret, which the first test derives again; the initiator has to know
// it before it can start.
constexpr const char* kStaticPublic = "07a37cbc142093c8b755dc1b10e86cb426374ad16aa853ed0bdfc0b2b86d1c7c";
// With both ephemeral secrets fixed, the handshake has no random input left and its messages can
// be compared byte for byte.
constexpr const char* kInitiatorEphemeral = "2122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f40";
constexpr const char* kResponderEphemeral = "4142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f60";
// 48 bytes: a 32-byte X25519 public key and the 16-byte tag of an empty payload. The second
// message has the same shape.
constexpr const char* kFirst =
    "5869aff450549732cbaaed5e5df9b30a6da31cb0e5742bad5ad4a1a768f1a67bc0e9b47025971fd47c77f62c12d0118f";
constexpr const char* kSecond =
    "64b101b1d0be5a8704bd078f9895001fc03e8e9f9522f188dd128d9846d48466ecc8686e3180e155709068ae13a1faeb";
// Six bytes of text and a 16-byte tag make 22 bytes. The nonce is not among them, so whoever opens
// the message must be given it separately.
constexpr const char* kClientSealedNonce7 = "477dba9eaa3b88264911de3eeaade9b55d52f313abc5";  // "orders"
constexpr const char* kServerSealedNonce9 = "acb4e45e58e89a4ba631727346d2dc50e00fe000d9";    // "state"

// Declared in the inner namespace, this overload would hide the noise::text functions that print
// errors; the using line after it puts both into one overload set.
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
using noise::text;

// Runs the initiator against the recorded messages first, then the responder against the same
// ones. Each side is thus checked against the vector and not merely against the other, which would
// miss an error that both share.
TEST(NoiseHandshake, MatchesTheFixedKeyVectorByteForByte) {
  auto pair = primitives::from_secret(key_from_hex(kStaticSecret));
  ASSERT_TRUE(pair);
  EXPECT_EQ(to_hex(pair->public_key), kStaticPublic);

  // This overload takes the ephemeral secret from the caller; the other tests use the one without
  // it.
  auto initiator = Initiator::start(key_from_hex(kStaticPublic), key_from_hex(kInitiatorEphemeral));
  ASSERT_TRUE(initiator) << text(initiator.error());
  EXPECT_EQ(to_hex(initiator->message()), kFirst);
  // finish is called on an rvalue and uses up the initiator, so one initiator can complete one
  // handshake at most.
  auto keys = std::move(*initiator).finish(from_hex(kSecond));
  ASSERT_TRUE(keys) << text(keys.error());

  std::vector<std::uint8_t> sealed;
  const std::string orders = "orders";
  ASSERT_TRUE((*keys)->seal(7, std::span(reinterpret_cast<const std::uint8_t*>(orders.data()), orders.size()), sealed));
  EXPECT_EQ(to_hex(sealed), kClientSealedNonce7);
  std::vector<std::uint8_t> opened;
  // The client opens with nonce 9 what the server sealed with nonce 9. Each direction has its own
  // key, so the two sides may use the same nonce values without a clash.
  ASSERT_TRUE((*keys)->open(9, from_hex(kServerSealedNonce9), opened));
  EXPECT_EQ(text(opened), "state");

  // Our responder agrees with both sides of the same vector.
  HandshakeState responder = HandshakeState::responder(*pair, key_from_hex(kResponderEphemeral));
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(responder.read_message(from_hex(kFirst), payload));
  // write_whole asks for a message of exactly 48 bytes and returns an error for another length, as
  // the test of refusals shows with 32.
  auto second = write_whole<48>(responder);
  ASSERT_TRUE(second);
  EXPECT_EQ(to_hex(*second), kSecond);
  // Keys can be split off only once both messages have passed; before that, split returns
  // Unfinished.
  auto server_keys = responder.split();
  ASSERT_TRUE(server_keys);
  std::vector<std::uint8_t> server_sealed;
  const std::string state = "state";
  ASSERT_TRUE((*server_keys)->seal(9, std::span(reinterpret_cast<const std::uint8_t*>(state.data()), state.size()),
                                   server_sealed));
  EXPECT_EQ(to_hex(server_sealed), kServerSealedNonce9);
}

// A link's keyed ciphers give every message only its nonce: each message must still come out as
// the vector above and the one-shot functions make it, whatever came before on the same context.
TEST(KeyedCiphers, SealAndOpenAsTheOneShotFunctionsMessageAfterMessage) {
  // The same fixed handshake as above, so the link's keys are those the recorded ciphertexts were
  // made with.
  auto initiator = Initiator::start(key_from_hex(kStaticPublic), key_from_hex(kInitiatorEphemeral));
  ASSERT_TRUE(initiator);
  auto keys = std::move(*initiator).finish(from_hex(kSecond));
  ASSERT_TRUE(keys);
  const std::string orders = "orders";
  std::vector<std::uint8_t> sealed;
  primitives::SealingCipher client_sealing = (*keys)->sealing();
  // The empty braces are the associated data; the link's vector was made without it.
  ASSERT_TRUE(client_sealing.seal(7, {}, std::span(reinterpret_cast<const std::uint8_t*>(orders.data()), orders.size()),
                                  sealed));
  EXPECT_EQ(to_hex(sealed), kClientSealedNonce7);
  std::vector<std::uint8_t> opened;
  primitives::OpeningCipher client_opening = (*keys)->opening();
  ASSERT_TRUE(client_opening.open(9, {}, from_hex(kServerSealedNonce9), opened));
  EXPECT_EQ(text(opened), "state");

  // Here the static secret is simply 32 fixed bytes used as a cipher key; no key agreement is
  // involved.
  const Key key = key_from_hex(kStaticSecret);
  primitives::SealingCipher sealing(key);
  primitives::OpeningCipher opening(key);
  struct Row {
    std::uint64_t nonce;
    std::size_t length;
    std::size_t ad;
  };
  // The nonces rise, fall and come back to 9, so a context that kept anything from an earlier
  // message would give a different result. Lengths 64 and 65 lie on either side of a ChaCha20
  // block boundary, the nonces 0xffffffff and 0x100000000 on either side of 32 bits, and 1171 is
  // the longest plaintext that SendCipher takes. One row adds 13 bytes of associated data.
  for (const Row& row : std::vector<Row>{{9, 100, 0},
                                         {0, 0, 0},
                                         {1, 1, 0},
                                         {0xffffffffull, 64, 0},
                                         {0x100000000ull, 65, 0},
                                         {9, 1171, 0},
                                         {2, 100, 13},
                                         {kGoodbyeCounter, 1, 0}}) {
    std::vector<std::uint8_t> plaintext(row.length);
    // Gives each row its own pattern, cut to a byte: with nonce 9, index 1 gives 40, and index 8
    // gives 257, which is stored as 1.
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31 + row.nonce);
    const std::vector<std::uint8_t> ad(row.ad, 0xad);
    // The 0xee already in each output shows that sealing and opening append and do not overwrite:
    // the first row ends with 1 + 100 + 16 = 117 bytes.
    std::vector<std::uint8_t> ours{0xee};
    std::vector<std::uint8_t> one_shot{0xee};
    ASSERT_TRUE(sealing.seal(row.nonce, ad, plaintext, ours));
    ASSERT_TRUE(primitives::seal(key, row.nonce, ad, plaintext, one_shot));
    EXPECT_EQ(to_hex(ours), to_hex(one_shot)) << row.nonce << " " << row.length;
    std::vector<std::uint8_t> back{0xee};
    // Skips the 0xee, which is not part of the ciphertext and would make authentication fail.
    ASSERT_TRUE(opening.open(row.nonce, ad, std::span(ours).subspan(1), back)) << row.nonce << " " << row.length;
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 1, back.end()), plaintext) << row.nonce << " " << row.length;
  }
}

// A refused message leaves the opening context ready for the next one and the output as it was.
TEST(KeyedCiphers, OpeningRefusesForgeriesAndStillOpensTheNextMessage) {
  const Key key = key_from_hex(kStaticSecret);
  const std::string state = "state";
  std::vector<std::uint8_t> sealed;
  ASSERT_TRUE(primitives::seal(key, 5, {}, std::span(reinterpret_cast<const std::uint8_t*>(state.data()), state.size()),
                               sealed));
  primitives::OpeningCipher opening(key);
  struct Row {
    const char* name;
    std::uint64_t nonce;
    std::vector<std::uint8_t> ciphertext;
    NoiseError expected;
  };
  // The sealed message is 5 bytes of ciphertext and then a 16-byte tag, so index 0 lies in the
  // body and the last byte in the tag. Each copy has one bit changed.
  std::vector<std::uint8_t> body_flipped = sealed;
  body_flipped[0] ^= 1;
  std::vector<std::uint8_t> tag_flipped = sealed;
  tag_flipped.back() ^= 0x80;
  // The first three rows are long enough to be checked and fail authentication. The last has 15
  // bytes, less than the 16-byte tag alone, and so gets an error that states its length.
  for (const Row& row : std::vector<Row>{
           {"a body bit", 5, body_flipped, noise_error::NotAuthentic{}},
           {"a tag bit", 5, tag_flipped, noise_error::NotAuthentic{}},
           {"another nonce", 6, sealed, noise_error::NotAuthentic{}},
           {"shorter than a tag", 5, std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 15),
            noise_error::ShorterThanTag{15}},
       }) {
    std::vector<std::uint8_t> out{0xee};
    EXPECT_EQ(opening.open(row.nonce, {}, row.ciphertext, out), std::unexpected(row.expected)) << row.name;
    EXPECT_EQ(out, std::vector<std::uint8_t>{0xee}) << row.name;
    std::vector<std::uint8_t> opened;
    // The genuine message is opened on the same context after each refusal, so a key or state
    // spoiled by the failure would show in the very next step.
    ASSERT_TRUE(opening.open(5, {}, sealed, opened)) << row.name;
    EXPECT_EQ(text(opened), state) << row.name;
  }
}

// Talks to a Python child process over UDP: the child prints its port, answers the handshake, then
// opens one sealed message and sends one back. It needs /usr/bin/python3 with the dissononce
// package.
TEST(NoiseHandshake, CompletesWithTheDissononceResponderOverLoopback) {
  const std::string command = "/usr/bin/python3 " + vey_common::testing::test_path("VEY_SOURCE_DIR") +
                              "/vey-transport/tests/python/noise_responder.py serve " +
                              std::string(testing::kTestServerSecret);
  // The pipe carries the child's standard output, where it prints its port.
  FILE* child = ::popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  char line[32] = {};
  // Blocks until the child has printed a line or closed its output, so the port is known before
  // anything is sent.
  ASSERT_NE(std::fgets(line, sizeof line, child), nullptr) << "the responder printed no port";
  const int port = std::stoi(line);

  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // Five seconds. Without a limit on receiving, a lost datagram or a dead child would make recv
  // wait forever; with it recv returns -1 and the assertion fails.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On a UDP socket connect sends nothing. It fixes the peer, so that send and recv need no
  // address and datagrams from other senders are not delivered here.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);

  // The child was given the same secret on its command line; on this side only the public half
  // goes into the handshake.
  auto server = primitives::from_secret(key_from_hex(testing::kTestServerSecret));
  ASSERT_TRUE(server);
  auto initiator = Initiator::start(server->public_key);
  ASSERT_TRUE(initiator);
  ASSERT_EQ(::send(fd, initiator->message().data(), 48, 0), 48);
  std::uint8_t buffer[2048];
  // No ephemeral was fixed, so there are no expected bytes to compare; the length is checked here
  // and finish authenticates the contents.
  ASSERT_EQ(::recv(fd, buffer, sizeof buffer, 0), 48);
  auto keys = std::move(*initiator).finish(std::span(buffer, 48));
  ASSERT_TRUE(keys) << text(keys.error());

  const std::uint64_t nonce = 41;
  // The nonce travels in clear as the first 8 bytes and seal appends after it: 8 + 11 bytes of
  // text + 16 of tag = 35 bytes.
  std::vector<std::uint8_t> message(8);
  // Lowest byte first: 41 becomes 0x29 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) message[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(nonce >> (8 * i));
  const std::string hello = "hello spoke";
  ASSERT_TRUE((*keys)->seal(nonce, std::span(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()), message));
  ASSERT_EQ(::send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
  // Without more than 8 bytes there is no ciphertext after the nonce, and got - 8 below would be
  // zero or wrap around when cast to size_t.
  ASSERT_GT(got, 8);
  std::uint64_t reply_nonce = 0;
  // Reads the little-endian nonce from its highest byte down. For 1041 the last two steps are 0x04
  // and then 0x04 << 8 | 0x11.
  for (int i = 7; i >= 0; --i) reply_nonce = reply_nonce << 8 | buffer[i];
  // The responder answers under its own nonce, the received one plus 1000, so the reply has to be
  // opened with the nonce it carries.
  EXPECT_EQ(reply_nonce, nonce + 1000);
  std::vector<std::uint8_t> opened;
  ASSERT_TRUE((*keys)->open(reply_nonce, std::span(buffer + 8, static_cast<std::size_t>(got - 8)), opened));
  EXPECT_EQ(text(opened), "echo:hello spoke");
  ::close(fd);
  // pclose waits for the child to end, so the child must exit by itself after its reply; a nonzero
  // status means that it failed.
  EXPECT_EQ(::pclose(child), 0);
}

// Goes through the ways a handshake step can be refused and checks that each gives its own error,
// with the lengths or the turn that explain it.
TEST(NoiseHandshake, RefusesABadResponseAWrongLengthAndAMessageOutOfTurn) {
  auto server = primitives::from_secret(key_from_hex(testing::kTestServerSecret));
  ASSERT_TRUE(server);
  auto initiator = Initiator::start(server->public_key);
  ASSERT_TRUE(initiator);
  HandshakeState responder = HandshakeState::responder(*server);
  std::vector<std::uint8_t> payload;
  // A responder has to read first, so writing and splitting are both refused here. The read that
  // follows succeeds, which shows that neither refusal changed the state.
  EXPECT_EQ(responder.write_message({}, payload), std::unexpected(NoiseError(noise_error::OutOfTurn{Turn::Write})));
  EXPECT_EQ(responder.split(), std::unexpected(NoiseError(noise_error::Unfinished{})));
  ASSERT_TRUE(responder.read_message(initiator->message(), payload));
  // The message itself is good and was accepted a moment ago; it is refused now because the
  // responder's next step is to write.
  EXPECT_EQ(responder.read_message(initiator->message(), payload),
            std::unexpected(NoiseError(noise_error::OutOfTurn{Turn::Read})));
  auto response = write_whole<48>(responder);
  ASSERT_TRUE(response);

  auto damaged = *response;
  damaged[40] ^= 1;
  auto first = Initiator::start(server->public_key);
  EXPECT_EQ(std::move(*first).finish(damaged), std::unexpected(NoiseError(noise_error::NotAuthentic{})));
  // Each case starts an initiator of its own, since finish uses it up.
  auto second = Initiator::start(server->public_key);
  EXPECT_EQ(std::move(*second).finish(std::span(response->data(), 47)),
            std::unexpected(NoiseError(noise_error::WrongLength{Message::Response, 47, 48})));
  // A responder with another static key cannot read the first message.
  auto stranger = primitives::generate();
  HandshakeState wrong = HandshakeState::responder(*stranger);
  EXPECT_EQ(wrong.read_message(initiator->message(), payload), std::unexpected(NoiseError(noise_error::NotAuthentic{})));
  EXPECT_EQ(wrong.read_message(std::span(initiator->message()).first(47), payload),
            std::unexpected(NoiseError(noise_error::WrongLength{Message::Read, 47, 48})));

  HandshakeState state = HandshakeState::initiator(server->public_key);
  std::vector<std::uint8_t> untouched{1, 2, 3};
  // The first message has 48 bytes and the caller asked for 32, so the error gives both numbers.
  EXPECT_EQ(write_whole<32>(state), std::unexpected(NoiseError(noise_error::WrongLength{Message::Written, 48, 32})));

  // The all-zero key is of low order: the library refuses the agreement, and nothing is written.
  HandshakeState low_order = HandshakeState::initiator(Key{});
  const auto refused = low_order.write_message({}, untouched);
  ASSERT_FALSE(refused);
  const auto* library = std::get_if<noise_error::Library>(&refused.error());
  ASSERT_NE(library, nullptr) << text(refused.error());
  EXPECT_EQ(library->step, Step::Agreement);
  EXPECT_TRUE(text(refused.error()).starts_with("X25519 agreement")) << text(refused.error());
  EXPECT_EQ(untouched, (std::vector<std::uint8_t>{1, 2, 3}));
}

// Checks two renderings of each error. In JSON a case without fields is a bare string, while one
// with fields is an object under the case's name with its keys in alphabetical order.
TEST(NoiseError, TextAndJsonForms) {
  const struct {
    NoiseError error;
    std::string_view text;
    std::string_view json;
  } cases[] = {
      {noise_error::NotAuthentic{}, "ChaCha20-Poly1305 open: the message does not authenticate", R"("NotAuthentic")"},
      {noise_error::Library{Step::Seal, 0}, "ChaCha20-Poly1305 seal", R"({"Library":{"code":0,"step":"Seal"}})"},
      {noise_error::ShorterThanTag{15}, "a ciphertext of 15 bytes is shorter than its tag",
       R"({"ShorterThanTag":{"length":15}})"},
      {noise_error::WrongLength{Message::Response, 47, 48}, "input size error: a response of 47 bytes, not 48",
       R"({"WrongLength":{"expected":48,"length":47,"message":"Response"}})"},
      {noise_error::OutOfTurn{Turn::Read}, "a handshake message read out of turn", R"({"OutOfTurn":{"turn":"Read"}})"},
      {noise_error::UnexpectedPayload{3}, "the response carries a payload of 3 bytes where none is expected",
       R"({"UnexpectedPayload":{"length":3}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(c.error), c.text);
    EXPECT_EQ(vey_common::error::compact(vey_common::error::json(c.error)), c.json);
  }
  // The sealer carries the failure as text, in its JSON form as in its debug text.
  const SealError sealing = seal_error::Noise{noise_error::NotAuthentic{}};
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(sealing)),
            R"({"Noise":{"error":"ChaCha20-Poly1305 open: the message does not authenticate"}})");
  EXPECT_EQ(vey_common::error::debug_text(sealing),
            R"(Noise { error: "ChaCha20-Poly1305 open: the message does not authenticate" })");

  std::vector<std::uint8_t> out{9};
  // The keys do not matter: 15 bytes cannot hold a 16-byte tag, so the call fails and out keeps
  // its single byte.
  EXPECT_EQ(Keys(Key{1}, Key{2}).open(0, std::vector<std::uint8_t>(15), out),
            std::unexpected(NoiseError(noise_error::ShorterThanTag{15})));
  EXPECT_EQ(out.size(), 1u);
}

// The first key seals and the second opens. A peer is built with the two swapped, as the goodbye
// test does.
std::shared_ptr<const Keys> some_keys() { return std::make_shared<const Keys>(Key{1, 2, 3}, Key{4, 5, 6}); }

// The limit comes from the datagram size: a 13-byte head, 1171 bytes of plaintext and a 16-byte
// tag make exactly 1200.
TEST(SendCipher, SealsUpTo1171BytesIntoAtMost1200) {
  SendCipher cipher(some_keys(), 0x0a0b0c0d);
  std::vector<std::uint8_t> out{0xee};
  auto counter = cipher.seal(std::vector<std::uint8_t>(1171, 7), out);
  ASSERT_TRUE(counter);
  EXPECT_EQ(*counter, 0u);
  EXPECT_EQ(out.size(), 1u + 1200u);
  // Skips the 0xee that was in the buffer beforehand, as parsing has to begin at the datagram's
  // first byte.
  auto parsed = wire::parse(std::span(out).subspan(1));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::get<wire::datagram::Transport>(*parsed).receiver, 0x0a0b0c0du);

  // One byte more would make a datagram of 1201. The refusal comes before anything is written or
  // counted: the buffer stays at 1201 bytes, which are the 0xee and the first datagram, and the
  // next counter is still 1.
  auto too_long = cipher.seal(std::vector<std::uint8_t>(1172, 7), out);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), SealError(seal_error::TooLong{1172}));
  EXPECT_EQ(out.size(), 1201u);
  EXPECT_EQ(cipher.counter(), 1u);
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(too_long.error())), R"({"TooLong":{"length":1172}})");
}

// kGoodbyeCounter is kept for the goodbye. If an ordinary datagram could take it too, one key
// would be used twice with the same nonce, which ChaCha20-Poly1305 does not allow.
TEST(SendCipher, CountsUpToTheGoodbyeCounterAndStops) {
  SendCipher cipher(some_keys(), 1, kGoodbyeCounter - 1);
  std::vector<std::uint8_t> out;
  auto last = cipher.seal({}, out);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, kGoodbyeCounter - 1);
  // An empty plaintext still costs the 13-byte head and the 16-byte tag.
  EXPECT_EQ(out.size(), 29u);
  auto exhausted = cipher.seal({}, out);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), SealError(seal_error::Exhausted{}));
  EXPECT_EQ(out.size(), 29u);
  EXPECT_EQ(vey_common::error::compact(vey_common::error::json(exhausted.error())), R"("Exhausted")");
}

// Its length is 13 bytes of head, 1 of plaintext and 16 of tag.
TEST(SendCipher, TheGoodbyeIs30BytesWithTheKeptCounter) {
  auto keys = some_keys();
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(seal_goodbye(*keys, 0x01020304, vey_protocol::GoodbyeReason::Quit, out));
  ASSERT_EQ(out.size(), kGoodbyeDatagramBytes);
  // The head is the type byte 04, the receiver index 0x01020304 with its lowest byte first, and
  // the counter in the same order. The bytes fe ff ff ff ff ff ff ff are 2^64 - 2.
  EXPECT_EQ(to_hex(std::span(out).first(13)), "0404030201feffffffffffffff");
  // The peer opens it with the same nonce: one byte, the reason in its low four bits.
  Keys peer(Key{4, 5, 6}, Key{1, 2, 3});
  std::vector<std::uint8_t> plaintext;
  // The ciphertext starts after the 13-byte head. The nonce passed in must equal the counter in
  // that head.
  ASSERT_TRUE(peer.open(kGoodbyeCounter, std::span(out).subspan(13), plaintext));
  ASSERT_EQ(plaintext.size(), 1u);
  // Quit is 5 on the wire, and the upper four bits are zero; the link rejects a goodbye in which
  // one of them is set.
  EXPECT_EQ(plaintext[0], 5);
}

TEST(SessionIndex, DrawsFromTheSystem) {
  // Two draws equal by chance once in 2^32 runs.
  auto a = SessionIndex::random();
  auto b = SessionIndex::random();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->value, b->value);
}

}  // namespace
}  // namespace vey_transport::noise
