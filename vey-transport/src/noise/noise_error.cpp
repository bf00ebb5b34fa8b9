/*
 * Puts handshake and transport key failures into words: display names a step of the cryptographic
 * library, and text turns any NoiseError into one line. text visits the variant with a lambda for
 * each alternative, so a new alternative without one does not compile. The errors carry plain
 * values, so the library's reason for a code is looked up only when the text is made.
 */
#include "vey-transport/src/noise/noise_error.hpp"

#include <openssl/err.h>

#include <fmt/format.h>

#include "vey-common/src/overloaded.hpp"

namespace vey_transport::noise {

std::string_view display(Step step) {
  switch (step) {
    case Step::KeyGeneration: return "X25519 key generation";
    case Step::PrivateKey: return "X25519 private key";
    case Step::PublicKey: return "X25519 public key";
    case Step::PeerKey: return "X25519 key";
    case Step::Agreement: return "X25519 agreement";
    case Step::Seal: return "ChaCha20-Poly1305 seal";
    case Step::Open: return "ChaCha20-Poly1305 open";
  }
  // Reached only by a value outside the enumerators. Leaving out a default lets the compiler warn
  // when a new Step has no name.
  return "?";
}

std::string text(const NoiseError& error) {
  using namespace noise_error;
  return std::visit(
      vey_common::Overloaded{
          [](const Library& e) {
            // Code 0 means the library queued no error, so there is no reason to append to the
            // step.
            if (e.code == 0) return std::string(display(e.step));
            char reason[256];
            // Cuts a long reason to fit the buffer and still ends it with a null.
            ERR_error_string_n(static_cast<unsigned long>(e.code), reason, sizeof reason);
            return fmt::format("{}: {}", display(e.step), reason);
          },
          [](const ShorterThanTag& e) {
            return fmt::format("a ciphertext of {} bytes is shorter than its tag", e.length);
          },
          [](const NotAuthentic&) {
            return fmt::format("{}: the message does not authenticate", display(Step::Open));
          },
          [](const WrongLength& e) {
            switch (e.message) {
              case Message::Written:
                return fmt::format("input size error: the message has {} bytes, not {}", e.length, e.expected);
              case Message::Read:
                return fmt::format("input size error: a handshake message of {} bytes, less than {}", e.length,
                                   e.expected);
              case Message::Response: break;
            }
            return fmt::format("input size error: a response of {} bytes, not {}", e.length, e.expected);
          },
          [](const OutOfTurn& e) {
            return fmt::format("a handshake message {} out of turn", e.turn == Turn::Write ? "written" : "read");
          },
          [](const Unfinished&) { return std::string("the handshake is not finished"); },
          [](const UnexpectedPayload& e) {
            return fmt::format("the response carries a payload of {} bytes where none is expected", e.length);
          },
      },
      error);
}

}  // namespace vey_transport::noise
