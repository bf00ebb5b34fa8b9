// A decrypted datagram of any bytes through the session's body, followed by the link's end: the
// session hands over exactly one batch and then that end, or exactly one `Undecodable` loss with the
// datagram's first 16 bytes (zero-filled) and nothing after it. The oracle walks the groups and
// records on its own and must agree on which one it is, on the failing spot, and on each record's
// group tick. The datagram goes on as the transport hands it over, with the head it read; one whose
// head does not read never reaches the session, and the decoder of whole plaintexts must refuse it
// at the walk's spot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-client/src/play/session/session.hpp"
#include "vey-common/tests/isolation/root_tree.hpp"

namespace {

namespace session = vey_client::play::session;
namespace client = vey_transport::client;

// What a plain walk of the payload finds: each record's group tick and tag, or the first error.
struct Walked {
  std::vector<std::pair<vey_protocol::Tick, std::size_t>> records;
  std::optional<vey_protocol::codec::DecodeError> error;
};

Walked walk(std::span<const std::uint8_t> payload) {
  Walked out;
  auto split = vey_protocol::session::groups(payload);
  if (!split) {
    out.error = split.error();
    return out;
  }
  while (auto group = split->second.next()) {
    if (!*group) {
      out.error = group->error();
      return out;
    }
    auto reader = (*group)->reader();
    while (!reader.is_empty()) {
      auto record = vey_protocol::codec::decode(reader);
      if (!record) {
        out.error = record.error();
        return out;
      }
      out.records.emplace_back((*group)->tick, record->index());
    }
  }
  return out;
}

// A root node that nothing ever stops.
const vey_common::isolation::tree::SpawnTreeNode& root() {
  static const vey_common::isolation::testing::RootTree tree("fuzz");
  return tree.root();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto split = vey_protocol::session::groups(payload);
  if (!split) {
    session::Records records;
    const auto read = session::decode_payload(payload, records);
    if (read || read.error().error != split.error() || !records.empty()) std::abort();
    for (std::size_t i = 0; i < read.error().head.size(); ++i) {
      if (read.error().head[i] != (i < size ? data[i] : 0)) std::abort();
    }
    return 0;
  }
  auto [link, end] = client::make_link(nullptr);
  const client::LinkEnded goodbye = client::link_ended::Goodbye{vey_protocol::GoodbyeReason::Quit};
  if (!end.events.try_send(client::link_event::Payload{client::PayloadBytes({data, data + size}), 5, {}, {},
                                                       split->first, split->second.offset()})) {
    std::abort();
  }
  if (!end.events.try_send(client::link_event::Finished{goodbye})) std::abort();
  auto [sender, receiver] = vey_common::runtime::channel<session::SessionEvent>(session::kSessionEventCapacity);
  if (session::decode_link(root(), link.events, sender) != session::SessionEnd::Finished) std::abort();

  const Walked walked = walk(payload);
  auto first = receiver.try_recv();
  if (!first) std::abort();
  if (walked.error) {
    // One loss with the head, and nothing after it.
    const auto* lost = std::get_if<session::session_event::Lost>(&*first);
    if (!lost) std::abort();
    const auto* undecodable = std::get_if<vey_client::play::session::lost::Undecodable>(&lost->lost);
    if (!undecodable || undecodable->error != *walked.error) std::abort();
    for (std::size_t i = 0; i < undecodable->head.size(); ++i) {
      if (undecodable->head[i] != (i < size ? data[i] : 0)) std::abort();
    }
    if (receiver.try_recv().error() != vey_common::runtime::RecvFailure::Empty) std::abort();
    return 0;
  }
  // One batch with the walk's records, then the link's end.
  const auto* batch = std::get_if<session::session_event::Batch>(&*first);
  if (!batch || batch->batch.counter != 5 || batch->batch.records.size() != walked.records.size()) std::abort();
  for (std::size_t i = 0; i < walked.records.size(); ++i) {
    if (batch->batch.records[i].first != walked.records[i].first) std::abort();
    if (batch->batch.records[i].second.index() != walked.records[i].second) std::abort();
  }
  auto second = receiver.try_recv();
  if (!second) std::abort();
  const auto* lost = std::get_if<session::session_event::Lost>(&*second);
  if (!lost) std::abort();
  const auto* ended = std::get_if<vey_client::play::session::lost::LinkEnded>(&lost->lost);
  if (!ended || !(ended->ended == goodbye)) std::abort();
  if (receiver.try_recv().error() != vey_common::runtime::RecvFailure::Empty) std::abort();
  return 0;
}
