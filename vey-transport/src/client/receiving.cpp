/*
 * Runs the one task that reads the client's socket and moves its state from idle through a join to
 * a live link and back. A join sends the open datagram, answers the server's cookie with a
 * handshake, then waits for the admission on the new encrypted link. Commands, datagrams, records
 * and deadlines are handled in turn by the same loop, so the state needs no lock; the cell with
 * the current keys is shared and locked. Handlers that fail, answer or close replace the state, so
 * references into it must not be used after such a call.
 */
#include "vey-transport/src/client/receiving.hpp"

#include <asio/this_coro.hpp>

#include "protocol/src/build_id.hpp"
#include "protocol/src/records.hpp"
#include "protocol/src/session/groups.hpp"
#include "vey-common/src/runtime/runtime.hpp"

namespace vey_transport::client {

namespace {

// Both conditions are tested because their error codes differ on some platforms.
bool would_block(std::error_code error) {
  return error == std::errc::operation_would_block || error == std::errc::resource_unavailable_try_again;
}

bool refused(std::error_code error) { return error == std::errc::connection_refused; }

vey_common::error::IoFailure io_of(std::error_code error) { return vey_common::error::IoFailure::of(error); }

// Receives in a row before the records and the deadline get their turn. A peer (or anyone forging
// its address) that sends faster than the task reads keeps the socket readable without a pause;
// read to the end, it would hold back the keep-alives, the record sends and the silence check
// until the sender tires. Sixty-four datagrams take well under a millisecond to judge, so the
// datagrams that do come in are still read in bursts, and the link's own sends keep their period.
constexpr std::size_t kReceivesPerTurn = 64;

bool same_build(const vey_protocol::session::Prelude& prelude) {
  return prelude.build.text() == vey_protocol::BuildId::this_build().text();
}

// Readiness of the socket, reported by a wait that may outlive the task's frame.
struct Readiness {
  explicit Readiness(std::shared_ptr<Waker> waker) : waker(std::move(waker)) {}
  // Set by the wait's callback and after every sleep, cleared when a receive fails. It is a hint:
  // a receive that finds nothing just clears it.
  bool ready = false;
  // True while a wait is outstanding, so that the loop does not register a second one.
  bool armed = false;
  std::shared_ptr<Waker> waker;
};

}  // namespace

// Looks in the first record group only and returns the first admission there. An unreadable
// payload, no group, or a record that does not decode before the admission all give nothing.
std::optional<vey_protocol::Admission> find_admission(std::span<const std::uint8_t> plaintext) {
  auto split = vey_protocol::session::groups(plaintext);
  if (!split) return std::nullopt;
  auto group = split->second.next();
  if (!group || !*group) return std::nullopt;
  // Read as the session reads a group: each record with the padding that ends it, so the next
  // record starts on its own byte.
  vey_protocol::codec::BitReader reader = (*group)->reader();
  while (!reader.is_empty()) {
    auto record = vey_protocol::codec::decode(reader);
    if (!record) return std::nullopt;
    if (auto* admission = std::get_if<vey_protocol::Admission>(&*record)) return *admission;
  }
  return std::nullopt;
}

// The open datagram is the same for every join, so it is built once here and resent as it stands.
Receiving::Receiving(TransportConfig config, std::shared_ptr<socket::Socket> socket, std::shared_ptr<LinkedCell> linked,
                     std::shared_ptr<Counters> counters, std::shared_ptr<Waker> waker,
                     vey_common::runtime::Receiver<Command> commands)
    : config_(config),
      open_datagram_(wire::open_datagram(vey_protocol::session::Prelude::this_build())),
      socket_(std::move(socket)),
      linked_(std::move(linked)),
      counters_(std::move(counters)),
      waker_(std::move(waker)),
      commands_(std::move(commands)) {}

// Each pass serves one source and starts over, so a waiting command is seen before the next
// receive or record. The task ends when the command queue closes, or with an exception when it is
// cancelled.
asio::awaitable<void> Receiving::run() {
  socket::Batch batch(socket_->segments());
  auto readiness = std::make_shared<Readiness>(waker_);
  // Releases the timing on every way out of the coroutine, the exception on cancellation included.
  struct ReleaseTiming {
    Timing& timing;
    ~ReleaseTiming() { timing.release(); }
  } release_timing{waker_->timing()};
  Timing& timing = waker_->timing();

  std::size_t receives = 0;  // in a row, since the records and the deadline were last looked at
  for (;;) {
    // Must come before the sources are looked at: a wake that arrives later in the pass then stays
    // pending and keeps the task from sleeping past it.
    waker_->take();
    // The sources in their fixed order: commands, the socket, the live link's records, the deadline;
    // the socket gives way to the next two after `kReceivesPerTurn` receives in a row.
    auto command = commands_.try_recv();
    if (command) {
      on_command(std::move(*command), timing.now());
      continue;
    }
    if (command.error() == vey_common::runtime::RecvFailure::Closed) co_return;

    if (readiness->ready && receives < kReceivesPerTurn) {
      const std::error_code error = socket_->try_receive(batch);
      if (!error) {
        ++receives;
        const Clock::time_point arrival = timing.now();
        // One receive can bring several datagrams, and any of them may change the state;
        // `on_datagram` looks at the state afresh for each.
        batch.each([&](std::span<const std::uint8_t> bytes, std::size_t length) { on_datagram(bytes, length, arrival); });
        continue;
      }
      // Any failed receive ends the readiness. When there was merely nothing to read, the pass
      // goes on to the records and the deadline.
      readiness->ready = false;
      if (!would_block(error)) {
        on_socket_error(error);
        continue;
      }
    }
    receives = 0;

    if (auto* live = std::get_if<state::Live>(&state_)) {
      // One record is enough: the send it sets off drains the rest of the queue into the link's
      // pending records.
      if (auto record = live->link->end().records.try_recv()) {
        on_record(std::move(*record), timing.now());
        continue;
      }
    }

    const std::optional<Clock::time_point> due = deadline();
    if (due) {
      if (const Clock::time_point now = timing.now(); now >= *due) {
        wake_up(now);
        continue;
      }
    }

    // The socket gave way with datagrams still waiting: back to it without a sleep.
    if (readiness->ready) continue;
    if (!readiness->armed) {
      // Set before the call, so that a callback run from inside it is not overwritten. The
      // callback holds the readiness by shared pointer and touches nothing of the task's frame.
      readiness->armed = true;
      socket_->when_readable([readiness] {
        readiness->armed = false;
        readiness->ready = true;
        readiness->waker->wake();
      });
    }
    // Something was queued since the pass began, for example a record just after the queue was
    // found empty: look again instead of sleeping.
    if (waker_->pending()) continue;
    co_await timing.sleep(due);
    // The socket comes before the deadline, so the task looks at it after every sleep: a datagram
    // that arrived while it slept is read first even when the wait's report of it has not run yet
    // (a deadline that woke the task in the same instant would otherwise be served before it).
    readiness->ready = true;
    asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) {
      throw std::system_error(asio::error::operation_aborted);
    }
  }
}

// While joining, the earlier of the step's time limit and its next resend; on a live link, the
// earlier of the silence limit and the keep-alive. Idle has no deadline.
std::optional<Clock::time_point> Receiving::deadline() const {
  if (const auto* joining = std::get_if<state::Joining>(&state_)) {
    const Clock::time_point limit = joining->join.started + config_.join_limit;
    const Clock::time_point own = std::visit(
        [&](const auto& step) -> Clock::time_point {
          using T = std::decay_t<decltype(step)>;
          if constexpr (std::is_same_v<T, step::Admitting>) {
            return step.link->last_send() + config_.keep_alive;
          } else {
            return step.next_send;
          }
        },
        joining->step);
    return std::min(limit, own);
  }
  if (const auto* live = std::get_if<state::Live>(&state_)) {
    return std::min(live->link->last_receipt() + config_.silence_limit, live->link->last_send() + config_.keep_alive);
  }
  return std::nullopt;
}

// Tests the same sums as `deadline`. The two must agree: if a due deadline led to no action here,
// the loop would come straight back to it without sleeping.
void Receiving::wake_up(Clock::time_point now) {
  if (auto* joining = std::get_if<state::Joining>(&state_)) {
    if (now >= joining->join.started + config_.join_limit) {
      // An answer from another build does not end the join when it arrives, since a matching one
      // may still follow; it becomes the reason once the limit has passed.
      if (auto* opening = std::get_if<step::Opening>(&joining->step); opening && opening->mismatch) {
        fail(join_error::BuildMismatch{vey_protocol::BuildId::this_build(), *opening->mismatch});
      } else {
        fail(join_error::Silent{joining->join.spoke, now - joining->join.started});
      }
      return;
    }
    if (auto* opening = std::get_if<step::Opening>(&joining->step)) {
      if (now < opening->next_send) return;
      // Moved on before the send, because a failed send can end the join and destroy this step,
      // and a full socket buffer then waits a whole resend period.
      opening->next_send = now + config_.resend;
      after_send(socket_->try_send(open_datagram_));
    } else if (auto* handshaking = std::get_if<step::Handshaking>(&joining->step)) {
      if (now < handshaking->next_send) return;
      handshaking->next_send = now + config_.resend;
      after_send(socket_->try_send(handshaking->initiation));
    } else {
      auto& admitting = std::get<step::Admitting>(joining->step);
      if (now < admitting.link->last_send() + config_.keep_alive) return;
      // This keep-alive also repeats the opening record while it is still pending.
      after_link_send(admitting.link->send(*socket_, now));
    }
    return;
  }
  if (auto* live = std::get_if<state::Live>(&state_)) {
    // Silence is tested first: a link past its limit is closed, not kept alive once more.
    if (now >= live->link->last_receipt() + config_.silence_limit) {
      close(link_ended::Silent{live->link->last_receipt()});
    } else if (now >= live->link->last_send() + config_.keep_alive) {
      send_rule(now);
    }
  }
}

// Unlink ends a live link or one awaiting admission and leaves an earlier join step running. It
// sends no `Finished`: the event queue just closes with the link. Connect replaces whatever was
// there.
void Receiving::on_command(Command command, Clock::time_point now) {
  if (auto* unlink_command = std::get_if<command::Unlink>(&command)) {
    static_cast<void>(unlink_command);
    auto* joining = std::get_if<state::Joining>(&state_);
    if (std::holds_alternative<state::Live>(state_) ||
        (joining && std::holds_alternative<step::Admitting>(joining->step))) {
      unlink();
      state_ = state::Idle{};
    }
    return;
  }
  auto& connect = std::get<command::Connect>(command);
  // Leaves the state idle while the old one is examined; the shared keys are removed before the
  // old link is destroyed.
  State old = std::exchange(state_, state::Idle{});
  auto* old_joining = std::get_if<state::Joining>(&old);
  if (std::holds_alternative<state::Live>(old) ||
      (old_joining && std::holds_alternative<step::Admitting>(old_joining->step))) {
    unlink();
  }
  old = state::Idle{};  // an old link's queue and an older join's answer channel close here
  // The next send is due at `now`, so the `wake_up` below sends the first open datagram at once.
  state_ = state::Joining{step::Opening{std::move(connect.opening), std::nullopt, now},
                          Join{connect.spoke, std::move(connect.answer), now}};
  // The state must already be joining here, as the failure path takes the answer channel from it.
  if (const std::error_code error = socket_->connect(connect.spoke)) {
    join_socket_failure(error);
    return;
  }
  wake_up(now);
}

// With no join or link to blame, an error is only counted; otherwise it goes to the join or the
// link, which decides whether it is fatal.
void Receiving::on_socket_error(std::error_code error) {
  if (std::holds_alternative<state::Idle>(state_)) {
    Counters::add(refused(error) ? counters_->refused : counters_->receive_errors);
  } else if (std::holds_alternative<state::Joining>(state_)) {
    join_socket_failure(error);
  } else {
    link_socket_failure(error);
  }
}

void Receiving::on_record(ClientRecord record, Clock::time_point now) {
  auto* live = std::get_if<state::Live>(&state_);
  if (!live) return;
  live->link->queue(std::move(record));
  send_rule(now);
}

// Takes the datagrams that the current state has no use for. Open and initiation are kinds the
// client itself sends, so receiving one counts as rejected; a transport datagram without a link is
// stray. Answers and responses pass uncounted, as resends can bring late ones.
void Receiving::idle_rule(const std::expected<wire::Datagram, wire::WireError>& datagram) {
  if (!datagram || std::holds_alternative<wire::datagram::Open>(*datagram) ||
      std::holds_alternative<wire::datagram::Initiation>(*datagram)) {
    Counters::add(counters_->rejected);
  } else if (std::holds_alternative<wire::datagram::Transport>(*datagram)) {
    Counters::add(counters_->stray);
  }
}

// Picks the handler by state and datagram kind and returns straight after it, since the handler
// may have replaced the state. Whatever matches no handler goes to `idle_rule`, such as a response
// that names another session index.
void Receiving::on_datagram(std::span<const std::uint8_t> bytes, std::size_t length, Clock::time_point arrival) {
  if (length != bytes.size()) {
    // Longer than any datagram of the protocol: it was not read whole.
    Counters::add(counters_->rejected);
    return;
  }
  const auto datagram = wire::parse(bytes);
  if (auto* joining = std::get_if<state::Joining>(&state_); joining && datagram) {
    if (std::holds_alternative<step::Opening>(joining->step)) {
      if (const auto* answer = std::get_if<wire::datagram::Answer>(&*datagram)) return on_answer(*joining, *answer, arrival);
    } else if (std::holds_alternative<step::Handshaking>(joining->step)) {
      if (const auto* response = std::get_if<wire::datagram::Response>(&*datagram);
          response && response->receiver == std::get<step::Handshaking>(joining->step).index) {
        return on_response(*joining, *response, arrival);
      }
    } else if (const auto* transport = std::get_if<wire::datagram::Transport>(&*datagram)) {
      return on_admitting(*joining, *transport, length, arrival);
    }
  } else if (auto* live = std::get_if<state::Live>(&state_); live && datagram) {
    if (const auto* transport = std::get_if<wire::datagram::Transport>(&*datagram)) {
      return on_live(*live, *transport, length, arrival);
    }
  }
  idle_rule(datagram);
}

void Receiving::on_answer(state::Joining& joining, const wire::datagram::Answer& answer, Clock::time_point now) {
  auto& opening = std::get<step::Opening>(joining.step);
  if (!same_build(answer.prelude)) {
    // Stored as a string of its own, for the error made at the join limit. The step stays in place
    // and goes on resending.
    opening.mismatch = std::string(answer.prelude.build.text());
    return;
  }
  auto index = noise::SessionIndex::random();
  if (!index) return fail(join_error::Random{index.error()});
  auto initiator = noise::Initiator::start(config_.server_key);
  if (!initiator) return fail(join_error::Noise{initiator.error()});
  std::vector<std::uint8_t> initiation;
  wire::write_initiation(answer.cookie, index->value, initiator->message(), initiation);
  // Sent before the bytes move into the new step, which keeps them for resending. The result is
  // acted on last, because a failure destroys `joining`.
  const std::error_code sent = socket_->try_send(initiation);
  joining.step = step::Handshaking{std::move(opening.opening), std::move(initiation), now + config_.resend,
                                   std::move(*initiator), index->value};
  // Restarts the join limit, so the handshake gets the whole of it.
  joining.join.started = now;
  after_send(sent);
}

void Receiving::on_response(state::Joining& joining, const wire::datagram::Response& response, Clock::time_point now) {
  auto& handshaking = std::get<step::Handshaking>(joining.step);
  // Finishing uses the initiator up, so one handshake can try one response.
  noise::Initiator initiator = std::move(*handshaking.initiator);
  handshaking.initiator.reset();
  auto keys = std::move(initiator).finish(response.message);
  if (!keys) {
    Counters::add(counters_->unopened);
    // A response that does not open sends the join back to the start, due at once, for a fresh
    // cookie and a fresh handshake. The opening bytes are moved into the new step before the old
    // one is destroyed.
    joining.step = step::Opening{std::move(handshaking.opening), std::nullopt, now};
    return;
  }
  open_link(joining, std::move(*keys), handshaking.index, response.sender, now);
}

// Publishes the keys and the server's index in the shared cell, then creates the link and sends
// the opening bytes as its first record. A poisoned cell fails the join before any link exists.
void Receiving::open_link(state::Joining& joining, std::shared_ptr<const noise::Keys> keys, std::uint32_t own_index,
                          std::uint32_t server_index, Clock::time_point now) {
  bool poisoned = false;
  {
    auto guard = linked_->lock();
    poisoned = guard.was_poisoned();
    // Copies the key pointer, since the link takes `keys` itself further down.
    if (!poisoned) *guard = Linked{keys, server_index};
  }
  if (poisoned) return fail(join_error::Poisoned{vey_common::isolation::Poisoned{std::string(kLinkedPart)}});
  std::vector<std::uint8_t> opening = std::move(std::get<step::Handshaking>(joining.step).opening);
  auto [link, end] = make_link(waker_);
  auto open = std::make_unique<OpenLink>(std::move(keys), own_index, server_index, std::move(end), now);
  open->queue(vey_protocol::session::client_record::Bytes{std::move(opening)});
  auto sent = open->send(*socket_, now);
  // Set before the send's result is examined: `fail` removes the shared keys only when the step is
  // admitting.
  joining.step = step::Admitting{std::move(open), std::move(link)};
  joining.join.started = now;
  after_link_send(sent);
}

// Waits for the payload that holds the admission. A refusal takes the keys back and is passed on
// as an answer without a link; any other admission hands over the joiner's end and makes the link
// live.
void Receiving::on_admitting(state::Joining& joining, const wire::datagram::Transport& transport, std::size_t length,
                             Clock::time_point arrival) {
  auto& admitting = std::get<step::Admitting>(joining.step);
  auto received = admitting.link->receive(transport.receiver, transport.counter, transport.ciphertext, arrival, *counters_);
  if (auto* goodbye = std::get_if<received::Goodbye>(&received)) {
    return fail(join_error::Goodbye{goodbye->reason});
  }
  auto* payload = std::get_if<received::Payload>(&received);
  if (!payload) return;
  const auto admission = find_admission(payload->bytes);
  // A payload without an admission is dropped before `record_arrival`, so the reports to the
  // server do not list it.
  if (!admission) return;
  if (std::holds_alternative<vey_protocol::Refusal>(*admission)) {
    unlink();
    return answer(JoinAnswer{*admission, std::nullopt});
  }
  admitting.link->record_arrival(payload->counter, length, arrival);
  const bool ack_requested = payload->ack_requested;
  // Queued before the joiner receives its end, so the admission's own payload is the first event
  // it reads.
  static_cast<void>(admitting.link->end().events.try_send(
      link_event::Payload{std::move(payload->bytes), payload->counter, payload->arrival, payload->round_trip,
                          payload->head, payload->groups_at}));
  auto delivered = joining.join.answer.try_send(JoinAnswer{*admission, std::move(admitting.joiner)});
  // Nobody waits for the answer any more, so the new link is taken down again.
  if (!delivered) {
    unlink();
    state_ = state::Idle{};
    return;
  }
  // Live at once: a payload that also asks for an acknowledgement is answered on the live link.
  std::unique_ptr<OpenLink> link = std::move(admitting.link);
  // The link was moved out first because the old state owns it; `joining` and `admitting` dangle
  // from here on.
  state_ = state::Live{std::move(link)};
  auto& live = std::get<state::Live>(state_);
  if (ack_requested || live.link->unreported() >= kReportEvery) send_rule(arrival);
}

// Passes a live link's payloads to the session as events and answers when the server asks for it
// or 16 arrivals are unreported.
void Receiving::on_live(state::Live& live, const wire::datagram::Transport& transport, std::size_t length,
                        Clock::time_point arrival) {
  auto received = live.link->receive(transport.receiver, transport.counter, transport.ciphertext, arrival, *counters_);
  if (auto* goodbye = std::get_if<received::Goodbye>(&received)) return close(link_ended::Goodbye{goodbye->reason});
  auto* payload = std::get_if<received::Payload>(&received);
  if (!payload) return;
  live.link->record_arrival(payload->counter, length, arrival);
  auto& events = live.link->end().events;
  // The queue holds 4097 events and payloads fill at most 4096, so the last place stays free for
  // the `Finished` that `close` sends. With 4096 waiting, this payload is discarded and the link
  // ends. A closed queue is not a backlog: its payloads are dropped and the link goes on.
  if (!events.is_closed() && events.len() >= kBacklogEvents) return close(link_ended::Backlog{});
  const bool ack_requested = payload->ack_requested;
  static_cast<void>(events.try_send(
      link_event::Payload{std::move(payload->bytes), payload->counter, payload->arrival, payload->round_trip,
                          payload->head, payload->groups_at}));
  if (ack_requested || live.link->unreported() >= kReportEvery) send_rule(arrival);
}

void Receiving::after_send(std::error_code error) {
  if (error) join_socket_failure(error);
}

// Sorts a failed link send during a join: socket errors go through the common rule, where a full
// buffer is ignored, while a sealing error ends the join.
void Receiving::after_link_send(const std::expected<void, SendFailed>& sent) {
  if (sent) return;
  if (const auto* io = std::get_if<send_failed::Io>(&sent.error())) return join_socket_failure(io->error);
  fail(join_error::Sealing{std::get<send_failed::Seal>(sent.error()).error});
}

// Needs the joining state. A full buffer is no failure, as the next resend or keep-alive tries
// again; a refused connection is reported with the address, anything else as a socket error.
void Receiving::join_socket_failure(std::error_code error) {
  if (would_block(error)) return;
  auto& joining = std::get<state::Joining>(state_);
  if (refused(error)) return fail(join_error::Unreachable{joining.join.spoke, io_of(error)});
  fail(join_error::Socket{io_of(error)});
}

// Needs the joining state and leaves it idle. Admitting is the one join step whose keys are in the
// shared cell, so only then are they removed.
void Receiving::fail(JoinError error) {
  auto& joining = std::get<state::Joining>(state_);
  if (std::holds_alternative<step::Admitting>(joining.step)) unlink();
  answer(std::unexpected(std::move(error)));
}

// Ends the join whatever the result. A requester that has gone away is ignored, and the idle state
// drops the step with any link it still holds.
void Receiving::answer(JoinResult result) {
  auto& joining = std::get<state::Joining>(state_);
  static_cast<void>(joining.join.answer.try_send(std::move(result)));
  state_ = state::Idle{};
}

// Needs a live link and may close it, so callers make this their last use of the link.
void Receiving::send_rule(Clock::time_point now) {
  auto& live = std::get<state::Live>(state_);
  auto sent = live.link->send(*socket_, now);
  if (sent) return;
  if (const auto* io = std::get_if<send_failed::Io>(&sent.error())) return link_socket_failure(io->error);
  close(link_ended::Sealing{std::get<send_failed::Seal>(sent.error()).error});
}

void Receiving::link_socket_failure(std::error_code error) {
  if (would_block(error)) return;
  // Unlike during a join, a refusal does not end a live link: it is counted, and the silence limit
  // decides whether the server is gone.
  if (refused(error)) {
    Counters::add(counters_->refused);
    return;
  }
  close(link_ended::Socket{io_of(error)});
}

// Removes the shared keys before the event goes out, so a session that reads `Finished` no longer
// finds this link in the cell. Going idle then destroys the link's end and closes its queue behind
// the event.
void Receiving::close(LinkEnded ended) {
  auto& live = std::get<state::Live>(state_);
  unlink();
  static_cast<void>(live.link->end().events.try_send(link_event::Finished{std::move(ended)}));
  state_ = state::Idle{};
}

void Receiving::unlink() {
  auto guard = linked_->lock();
  // A poisoned cell is left as it is; the next join reports it as an error.
  if (!guard.was_poisoned()) guard->reset();
}

}  // namespace vey_transport::client
