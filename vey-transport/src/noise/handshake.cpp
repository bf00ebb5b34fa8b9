/*
 * Runs the two-message Noise NK handshake from either end and turns it into one key for each
 * direction. HandshakeState starts from the hash of the protocol name, absorbs the responder's
 * static key, and then moves step_ from 0 to 2 as one message is written and one read, after which
 * split derives the transport keys. Both ends must feed the same bytes into hash_ and chaining_ in
 * the same order: hash_ is the associated data of the sealed payloads, so any difference shows up
 * as a failed tag. Initiator wraps the client's side of this, from start to finish.
 */
#include "vey-transport/src/noise/handshake.hpp"

#include <algorithm>
#include <utility>

namespace vey_transport::noise {

namespace {
using primitives::Bytes;
// Handshake payloads are bound to hash_; transport messages have no associated data, so only the
// key and the nonce tie them to the link.
const std::span<const std::uint8_t> kNoAd{};
}  // namespace

std::expected<void, NoiseError> Keys::open(std::uint64_t nonce, std::span<const std::uint8_t> ciphertext,
                                            std::vector<std::uint8_t>& out) const {
  return primitives::open(receive_, nonce, kNoAd, ciphertext, out);
}

// The caller must give each message under one key a nonce of its own: ChaCha20-Poly1305 loses its
// secrecy when a nonce repeats, and nothing here keeps count.
std::expected<void, NoiseError> Keys::seal(std::uint64_t nonce, std::span<const std::uint8_t> plaintext,
                                            std::vector<std::uint8_t>& out) const {
  return primitives::seal(send_, nonce, kNoAd, plaintext, out);
}

HandshakeState::HandshakeState(bool initiator, std::optional<Key> ephemeral_secret)
    : initiator_(initiator), ephemeral_secret_(ephemeral_secret) {
  // The name is longer than a hash, so the first hash is the name's hash.
  const Bytes name(reinterpret_cast<const std::uint8_t*>(kProtocolName.data()), kProtocolName.size());
  // The name has 33 characters against a 32-byte hash. Noise pads a name of up to 32 bytes with
  // zeros instead of hashing it, so a shorter name would need another branch here.
  const Bytes parts[] = {name};
  hash_ = primitives::blake2s(parts);
  chaining_ = hash_;
  // Not a no-op: hashing the old hash with nothing appended still gives a new one, and the other
  // end does the same.
  mix_hash({});  // the empty prologue
}

HandshakeState HandshakeState::initiator(const Key& remote_static, std::optional<Key> ephemeral) {
  HandshakeState state(true, ephemeral);
  state.remote_static_ = remote_static;
  // Noise's pre-message: responder() mixes the same public key on its side, so an initiator that
  // holds a different one cannot produce a message 1 that authenticates.
  state.mix_hash(remote_static);
  return state;
}

HandshakeState HandshakeState::responder(const primitives::KeyPair& local_static, std::optional<Key> ephemeral) {
  HandshakeState state(false, ephemeral);
  state.local_static_ = local_static;
  state.mix_hash(local_static.public_key);
  return state;
}

void HandshakeState::mix_hash(std::span<const std::uint8_t> data) {
  const Bytes parts[] = {Bytes(hash_), data};
  hash_ = primitives::blake2s(parts);
}

// Replaces the chaining key and the cipher key together. The nonce may restart at 0 because the
// key it counts for is new.
void HandshakeState::mix_key(const Key& input) {
  auto [chaining, key] = primitives::hkdf2(chaining_, input);
  chaining_ = chaining;
  key_ = key;
  nonce_ = 0;
}

// Seals with the hash as it stood before this payload, then mixes what was appended. Without a key
// the payload goes out in clear, but it is hashed all the same.
std::expected<void, NoiseError> HandshakeState::encrypt_and_hash(std::span<const std::uint8_t> plaintext,
                                                                  std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  if (!key_) {
    out.insert(out.end(), plaintext.begin(), plaintext.end());
  } else if (auto sealed = primitives::seal(*key_, nonce_, hash_, plaintext, out); !sealed) {
    return sealed;
  } else {
    ++nonce_;
  }
  // Only the bytes added here are mixed: what lies before `start` is the caller's, or the public
  // key that write_message has already hashed. An empty payload still contributes its 16-byte tag.
  mix_hash(std::span<const std::uint8_t>(out).subspan(start));
  return {};
}

std::expected<void, NoiseError> HandshakeState::decrypt_and_hash(std::span<const std::uint8_t> ciphertext,
                                                                  std::vector<std::uint8_t>& out) {
  if (!key_) {
    out.insert(out.end(), ciphertext.begin(), ciphertext.end());
  } else if (auto opened = primitives::open(*key_, nonce_, hash_, ciphertext, out); !opened) {
    return opened;
  } else {
    ++nonce_;
  }
  // The ciphertext is mixed, tag included, because that is what the writer hashed. A message that
  // failed its tag has returned before this point.
  mix_hash(ciphertext);
  return {};
}

// The pair stays in ephemeral_ because the initiator needs its secret again to read message 2.
std::expected<void, NoiseError> HandshakeState::take_ephemeral() {
  ephemeral_ = VEY_TRY(ephemeral_secret_ ? primitives::from_secret(*ephemeral_secret_) : primitives::generate());
  return {};
}

std::expected<void, NoiseError> HandshakeState::write_message(std::span<const std::uint8_t> payload,
                                                               std::vector<std::uint8_t>& out) {
  // Step 0 belongs to the initiator and step 1 to the responder. At step 2 neither side matches,
  // so a finished handshake refuses further messages.
  const bool my_turn = (step_ == 0 && initiator_) || (step_ == 1 && !initiator_);
  if (!my_turn) return std::unexpected(noise_error::OutOfTurn{Turn::Write});
  VEY_TRY(take_ephemeral());
  // Message 1: es (the initiator's ephemeral with the responder's static); message 2: ee. The
  // agreement is made before anything is written, so that a refused one leaves the output as it
  // was; mixing a key (the chaining key) and mixing the hash touch separate state, so this order
  // gives Noise's results.
  mix_key(VEY_TRY(primitives::dh(ephemeral_->secret, step_ == 0 ? remote_static_ : remote_ephemeral_)));
  const std::size_t start = out.size();
  out.insert(out.end(), ephemeral_->public_key.begin(), ephemeral_->public_key.end());
  mix_hash(ephemeral_->public_key);
  if (auto sealed = encrypt_and_hash(payload, out); !sealed) {
    // A failed seal shortens the output only to where the payload began. With 10 bytes there
    // beforehand that is 42, and this cut removes the 32-byte public key as well.
    out.resize(start);
    return sealed;
  }
  ++step_;
  return {};
}

// Mirrors write_message. Once the length check has passed, hash_ and chaining_ move on before the
// tag is checked while step_ stays, so a handshake whose message fails to authenticate has to be
// started anew.
std::expected<void, NoiseError> HandshakeState::read_message(std::span<const std::uint8_t> message,
                                                              std::vector<std::uint8_t>& payload) {
  const bool their_turn = (step_ == 0 && !initiator_) || (step_ == 1 && initiator_);
  if (!their_turn) return std::unexpected(noise_error::OutOfTurn{Turn::Read});
  constexpr std::size_t kLeast = primitives::kKeyBytes + primitives::kTagBytes;
  if (message.size() < kLeast) return std::unexpected(noise_error::WrongLength{Message::Read, message.size(), kLeast});
  std::copy_n(message.begin(), primitives::kKeyBytes, remote_ephemeral_.begin());
  mix_hash(remote_ephemeral_);
  // Both optionals are set when dereferenced: only a responder reads at step 0, and its factory
  // stored the static pair; only an initiator reads at step 1, after its own write took the
  // ephemeral.
  mix_key(VEY_TRY(primitives::dh(step_ == 0 ? local_static_->secret : ephemeral_->secret, remote_ephemeral_)));
  if (auto opened = decrypt_and_hash(message.subspan(primitives::kKeyBytes), payload); !opened) return opened;
  ++step_;
  return {};
}

std::expected<std::shared_ptr<const Keys>, NoiseError> HandshakeState::split() const {
  if (!is_finished()) return std::unexpected(noise_error::Unfinished{});
  auto [first, second] = primitives::hkdf2(chaining_, {});
  // The initiator sends with the first key; the responder with the second.
  return initiator_ ? std::make_shared<const Keys>(first, second) : std::make_shared<const Keys>(second, first);
}

std::expected<Initiator, NoiseError> Initiator::start(const Key& server_public, std::optional<Key> ephemeral) {
  HandshakeState state = HandshakeState::initiator(server_public, ephemeral);
  const HandshakeMessage message = VEY_TRY(write_whole<kHandshakeMessageBytes>(state));
  return Initiator(std::move(state), message);
}

std::expected<std::shared_ptr<const Keys>, NoiseError> Initiator::finish(std::span<const std::uint8_t> response) && {
  HandshakeState state = std::move(state_);
  // read_message takes any length from 48 bytes up and treats the surplus as payload, so 60 bytes
  // would mean a payload of 12. The response has one fixed size, checked before any of it is used.
  if (response.size() != kHandshakeMessageBytes) {
    return std::unexpected(noise_error::WrongLength{Message::Response, response.size(), kHandshakeMessageBytes});
  }
  std::vector<std::uint8_t> payload;
  VEY_TRY(state.read_message(response, payload));
  if (!payload.empty()) return std::unexpected(noise_error::UnexpectedPayload{payload.size()});
  return state.split();
}

}  // namespace vey_transport::noise
