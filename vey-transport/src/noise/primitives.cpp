/*
 * Provides X25519, BLAKE2s, HMAC, HKDF and ChaCha20-Poly1305 on top of OpenSSL's EVP interface;
 * key and cipher failures come back as NoiseError values. hkdf2 is built on hmac, and hmac on
 * blake2s. Two routes lead to the shared steps seal_on and open_on: the free seal and open use one
 * context per thread and set the key for every message, while SealingCipher and OpeningCipher keep
 * a context whose key is set once by keyed. Either way the nonce is given each time, and output is
 * appended to the caller's vector, which returns to its old length on failure.
 */
#include "vey-transport/src/noise/primitives.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "vey-common/src/error/try.hpp"

namespace vey_transport::noise::primitives {

namespace {

// The input block of BLAKE2s, to which hmac pads its key. It belongs to the hash function and
// differs from the 32-byte digest length.
constexpr std::size_t kBlockBytes = 64;

// The step with the library's first queued error; the rest of the queue is dropped so that it
// cannot be blamed on a later step.
noise_error::Library library_error(Step step) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  return {step, code};
}

// OpenSSL objects must go back through their own free functions; these deleters let unique_ptr do
// that on every early return below.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct MdFree {
  void operator()(EVP_MD* digest) const { EVP_MD_free(digest); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::expected<Key, NoiseError> public_of(EVP_PKEY* key) {
  Key out{};
  // Goes in as the room in the buffer and comes back as the bytes written, hence the second check.
  std::size_t length = out.size();
  if (EVP_PKEY_get_raw_public_key(key, out.data(), &length) != 1 || length != out.size()) {
    return std::unexpected(library_error(Step::PublicKey));
  }
  return out;
}


// One digest context per thread, reused by every hash. Two hashes must not be interleaved on it;
// hmac finishes the inner one before it starts the outer.
EVP_MD_CTX* digest_context() {
  thread_local std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  return ctx.get();
}

// Fetched once: naming the algorithm at every call makes OpenSSL 3 look it up in its providers
// each time, which costs more than sealing a whole datagram. Null when the library lacks it, and
// every use then fails with the library's error.
const EVP_CIPHER* chacha20_poly1305() {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr));
  return cipher.get();
}

// One cipher context per thread, given a key and nonce anew for every message: the link seals on
// the receive task while the goodbye may seal on another thread. The cipher is named only on the
// context's first use; naming it again would rebuild the context's provider state every time.
EVP_CIPHER_CTX* cipher_context() {
  thread_local detail::CipherContext ctx(EVP_CIPHER_CTX_new());
  return ctx.get();
}

// A null cipher tells OpenSSL's init call to keep the one the context already has, so only the
// first message on a thread passes the real cipher.
const EVP_CIPHER* cipher_for(EVP_CIPHER_CTX* ctx) {
  return EVP_CIPHER_CTX_get0_cipher(ctx) == nullptr ? chacha20_poly1305() : nullptr;
}

const EVP_MD* blake2s256() {
  static const std::unique_ptr<EVP_MD, MdFree> digest(EVP_MD_fetch(nullptr, "BLAKE2S-256", nullptr));
  return digest.get();
}

// Noise's nonce layout for ChaChaPoly: four zero bytes, then the counter in little-endian order.
// For 0x0102, byte 4 is 0x02, byte 5 is 0x01 and the rest are zero.
std::array<std::uint8_t, 12> nonce_bytes(std::uint64_t nonce) {
  std::array<std::uint8_t, 12> bytes{};
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<std::uint8_t>(nonce >> (8 * i));
  return bytes;
}

}  // namespace

std::expected<KeyPair, NoiseError> generate() {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    return std::unexpected(library_error(Step::KeyGeneration));
  }
  // Owned from here on, so the returns below free the key.
  Pkey key(raw);
  KeyPair pair{};
  std::size_t length = pair.secret.size();
  if (EVP_PKEY_get_raw_private_key(key.get(), pair.secret.data(), &length) != 1 || length != pair.secret.size()) {
    return std::unexpected(library_error(Step::PrivateKey));
  }
  pair.public_key = VEY_TRY(public_of(key.get()));
  return pair;
}

// The pair keeps the secret exactly as given; OpenSSL computes the public half from it.
std::expected<KeyPair, NoiseError> from_secret(const Key& secret) {
  Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  if (!key) return std::unexpected(library_error(Step::PrivateKey));
  return KeyPair{secret, VEY_TRY(public_of(key.get()))};
}

// Either end gets the same result from its own secret and the other's public key, which is what
// lets writer and reader arrive at the same chaining key.
std::expected<Key, NoiseError> dh(const Key& secret, const Key& their_public) {
  Pkey mine(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  Pkey theirs(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, their_public.data(), their_public.size()));
  if (!mine || !theirs) return std::unexpected(library_error(Step::PeerKey));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
  Key out{};
  std::size_t length = out.size();
  // OpenSSL refuses a low-order public key (an all-zero shared secret) here.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
    return std::unexpected(library_error(Step::Agreement));
  }
  return out;
}

// Hashes the parts as one run of bytes with no separators, so {ab, c} and {a, bc} give the same
// digest. mix_hash stays unambiguous because its first part is always the 32-byte hash.
Key blake2s(std::span<const Bytes> parts) {
  EVP_MD_CTX* ctx = digest_context();
  Key out{};
  unsigned length = 0;
  EVP_DigestInit_ex(ctx, blake2s256(), nullptr);
  for (Bytes part : parts) EVP_DigestUpdate(ctx, part.data(), part.size());
  EVP_DigestFinal_ex(ctx, out.data(), &length);
  return out;
}

// Standard HMAC: the hash of the outer pad and an inner hash, which itself covers the inner pad
// and the message. The key is always shorter than a block, so the usual step of hashing an
// overlong key is not needed.
Key hmac(const Key& key, std::span<const Bytes> parts) {
  std::array<std::uint8_t, kBlockBytes> inner_pad{};
  std::array<std::uint8_t, kBlockBytes> outer_pad{};
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    // The key is extended with zeros: from index 32 on, the pads hold plain 0x36 and 0x5c.
    const std::uint8_t k = i < key.size() ? key[i] : 0;
    inner_pad[i] = k ^ 0x36;
    outer_pad[i] = k ^ 0x5c;
  }
  std::vector<Bytes> inner_parts{Bytes(inner_pad)};
  inner_parts.insert(inner_parts.end(), parts.begin(), parts.end());
  const Key inner = blake2s(inner_parts);
  const Bytes outer_parts[] = {Bytes(outer_pad), Bytes(inner)};
  return blake2s(outer_parts);
}

// HKDF with the chaining key as salt and two outputs. The first is the HMAC of the byte 1 under
// the temporary key; the second covers the first output followed by the byte 2. An empty input is
// valid, and split relies on that.
std::pair<Key, Key> hkdf2(const Key& chaining, Bytes input) {
  const Bytes ikm[] = {input};
  const Key temp = hmac(chaining, ikm);
  const std::uint8_t one = 1;
  const std::uint8_t two = 2;
  const Bytes first_parts[] = {Bytes(&one, 1)};
  const Key first = hmac(temp, first_parts);
  const Bytes second_parts[] = {Bytes(first), Bytes(&two, 1)};
  return {first, hmac(temp, second_parts)};
}

namespace {

// The two message steps on a context that holds the cipher. `key` is null when the context holds
// the key already; the nonce is always given.
std::expected<void, NoiseError> seal_on(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const std::uint8_t* key,
                                        std::uint64_t nonce, Bytes ad, Bytes plaintext,
                                        std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  const auto iv = nonce_bytes(nonce);
  // Makes room for ciphertext and tag: 100 bytes of plaintext add 116. The resize may move the
  // buffer, so neither `plaintext` nor `ad` may point into `out`.
  out.resize(start + plaintext.size() + kTagBytes);
  int length = 0;
  bool ok = EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv.data()) == 1;
  // A null output pointer marks the input as associated data, which has to go in before the
  // plaintext.
  ok = ok && (ad.empty() || EVP_EncryptUpdate(ctx, nullptr, &length, ad.data(), static_cast<int>(ad.size())) == 1);
  ok = ok && (plaintext.empty() || EVP_EncryptUpdate(ctx, out.data() + start, &length, plaintext.data(),
                                                     static_cast<int>(plaintext.size())) == 1);
  // Adds no bytes for this cipher, but the tag can be read only after it.
  ok = ok && EVP_EncryptFinal_ex(ctx, out.data() + start + plaintext.size(), &length) == 1;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes),
                                 out.data() + start + plaintext.size()) == 1;
  if (!ok) {
    out.resize(start);
    return std::unexpected(library_error(Step::Seal));
  }
  return {};
}

std::expected<void, NoiseError> open_on(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const std::uint8_t* key,
                                        std::uint64_t nonce, Bytes ad, Bytes ciphertext,
                                        std::vector<std::uint8_t>& out) {
  if (ciphertext.size() < kTagBytes) return std::unexpected(noise_error::ShorterThanTag{ciphertext.size()});
  const std::size_t start = out.size();
  const std::size_t body = ciphertext.size() - kTagBytes;
  const auto iv = nonce_bytes(nonce);
  std::array<std::uint8_t, kTagBytes> tag{};
  // The tag is the last 16 bytes, so a ciphertext of 116 bytes has a body of 100.
  std::memcpy(tag.data(), ciphertext.data() + body, kTagBytes);
  out.resize(start + body);
  int length = 0;
  bool ok = EVP_DecryptInit_ex(ctx, cipher, nullptr, key, iv.data()) == 1;
  ok = ok && (ad.empty() || EVP_DecryptUpdate(ctx, nullptr, &length, ad.data(), static_cast<int>(ad.size())) == 1);
  ok = ok && (body == 0 ||
              EVP_DecryptUpdate(ctx, out.data() + start, &length, ciphertext.data(), static_cast<int>(body)) == 1);
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1;
  // The steps so far fail only through the library, not through a forged message, so they are
  // reported as Library.
  if (!ok) {
    out.resize(start);
    return std::unexpected(library_error(Step::Open));
  }
  // The tag is compared here, so a failure means that the message does not authenticate. The queue
  // is cleared to keep this from being blamed on a later step.
  if (EVP_DecryptFinal_ex(ctx, out.data() + start + body, &length) != 1) {
    ERR_clear_error();
    // The plaintext was written before the tag was checked; the cut takes it out of the caller's
    // vector again.
    out.resize(start);
    return std::unexpected(noise_error::NotAuthentic{});
  }
  return {};
}

// A context of its own holding the cipher and the key, made once for one direction. A failure
// leaves `ctx` empty, so that the next message tries again.
std::expected<EVP_CIPHER_CTX*, NoiseError> keyed(detail::CipherContext& ctx, const Key& key, bool encrypt) {
  if (ctx) return ctx.get();
  const Step step = encrypt ? Step::Seal : Step::Open;
  detail::CipherContext made(EVP_CIPHER_CTX_new());
  // Sets cipher, key and direction but no nonce, which seal_on or open_on supplies with each
  // message.
  if (!made || EVP_CipherInit_ex(made.get(), chacha20_poly1305(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) {
    return std::unexpected(library_error(step));
  }
  ctx = std::move(made);
  return ctx.get();
}

}  // namespace

void detail::CipherContextFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

std::expected<void, NoiseError> seal(const Key& key, std::uint64_t nonce, Bytes ad, Bytes plaintext,
                                      std::vector<std::uint8_t>& out) {
  // The thread's context may last have held another key or been used for opening, so the key is
  // passed again with every message.
  EVP_CIPHER_CTX* ctx = cipher_context();
  return seal_on(ctx, cipher_for(ctx), key.data(), nonce, ad, plaintext, out);
}

std::expected<void, NoiseError> open(const Key& key, std::uint64_t nonce, Bytes ad, Bytes ciphertext,
                                      std::vector<std::uint8_t>& out) {
  EVP_CIPHER_CTX* ctx = cipher_context();
  return open_on(ctx, cipher_for(ctx), key.data(), nonce, ad, ciphertext, out);
}

// The first message builds the context and later ones reuse it with only a new nonce, which spares
// setting the key each time. The call changes ctx_, so one object must not be used by two threads
// at once.
std::expected<void, NoiseError> SealingCipher::seal(std::uint64_t nonce, Bytes ad, Bytes plaintext,
                                                    std::vector<std::uint8_t>& out) {
  EVP_CIPHER_CTX* ctx = VEY_TRY(keyed(ctx_, key_, true));
  return seal_on(ctx, nullptr, nullptr, nonce, ad, plaintext, out);
}

// Works as SealingCipher::seal does, on a context set up for decryption. A message that fails its
// tag leaves the context usable, since the next call starts afresh with its own nonce.
std::expected<void, NoiseError> OpeningCipher::open(std::uint64_t nonce, Bytes ad, Bytes ciphertext,
                                                    std::vector<std::uint8_t>& out) {
  EVP_CIPHER_CTX* ctx = VEY_TRY(keyed(ctx_, key_, false));
  return open_on(ctx, nullptr, nullptr, nonce, ad, ciphertext, out);
}

}  // namespace vey_transport::noise::primitives
