// An outer datagram from arbitrary bytes. Whatever parses must lie inside the bytes it came from
// and have the exact length of its type; an initiation writes back to the same 69 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "vey-transport/src/wire/datagram.hpp"

namespace {

using namespace vey_transport::wire;

// Aborting turns a broken property into a crash that the fuzzer reports and keeps the input for.
void require(bool holds) {
  if (!holds) std::abort();
}

// Compares both ends by address, so a copy of the bytes held elsewhere fails. An empty part
// sitting exactly at the end of the whole passes.
bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto parsed = parse(bytes);
  if (!parsed) {
    if (const auto* bad = std::get_if<wire_error::BadLength>(&parsed.error())) {
      require(bad->length == size && bad->type_byte == bytes[0]);
    }
    // This holds in one direction: a NoBytes error demands an empty input, while other errors pass
    // at any size.
    require(!std::holds_alternative<wire_error::NoBytes>(parsed.error()) || size == 0);
    return 0;
  }
  require(size <= kMaxDatagramBytes);
  if (std::holds_alternative<datagram::Open>(*parsed)) {
    require(size == kOpenBytes);
  } else if (const auto* answer = std::get_if<datagram::Answer>(&*parsed)) {
    std::vector<std::uint8_t> prelude;
    answer->prelude.write(prelude);
    // The prelude's length is measured by writing it back, then added to the type byte and the
    // cookie. This also ensures that stepping back kCookieBytes from the end below stays inside
    // the input.
    require(1 + prelude.size() + kCookieBytes == size);
    require(std::equal(answer->cookie.begin(), answer->cookie.end(), bytes.end() - kCookieBytes));
  } else if (const auto* initiation = std::get_if<datagram::Initiation>(&*parsed)) {
    require(initiation->message.size() == kMessageBytes && inside(initiation->message, bytes));
    std::vector<std::uint8_t> again;
    write_initiation(initiation->cookie, initiation->index,
                     std::span<const std::uint8_t, kMessageBytes>(initiation->message.data(), kMessageBytes), again);
    // The four-iterator form compares lengths too, so a rewrite that is shorter or longer than the
    // input fails.
    require(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
  } else if (const auto* response = std::get_if<datagram::Response>(&*parsed)) {
    require(size == kResponseBytes && response->message.size() == kMessageBytes && inside(response->message, bytes));
  } else {
    const auto& transport = std::get<datagram::Transport>(*parsed);
    // Thirteen bytes precede the ciphertext, so the shortest datagram accepted here is 13 + 16 =
    // 29 bytes.
    require(transport.ciphertext.size() == size - 13 && transport.ciphertext.size() >= 16);
    require(inside(transport.ciphertext, bytes));
  }
  return 0;
}
