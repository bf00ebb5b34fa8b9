#pragma once
// The receive task's state machine: joins (open, handshake, admission), the live link, and when a
// link ends. Only the receive task touches it.
//
//   Idle --Connect--> Joining(Opening) --matching answer--> Handshaking --good response--> Admitting
//        <--failure, refusal, goodbye, unlink--                                --admission--> Live
//   Live --silence, goodbye, socket, sealing, backlog (Finished) / unlink, new Connect (no Finished)--> Idle
#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vey-transport/src/client/open_link.hpp"
#include "vey-transport/src/client/transport.hpp"
#include "vey-transport/src/wire/datagram.hpp"

namespace vey_transport::client {

namespace step {
struct Opening {
  std::vector<std::uint8_t> opening;
  std::optional<std::string> mismatch;  // the build id of the last answer from another build
  Clock::time_point next_send;
};
struct Handshaking {
  std::vector<std::uint8_t> opening;
  std::vector<std::uint8_t> initiation;  // kept for resending
  Clock::time_point next_send;
  std::optional<noise::Initiator> initiator;
  std::uint32_t index;
};
struct Admitting {
  std::unique_ptr<OpenLink> link;
  std::optional<Link> joiner;  // held back until the admission arrives
};
}  // namespace step
using Step = std::variant<step::Opening, step::Handshaking, step::Admitting>;

struct Join {
  Endpoint spoke;
  vey_common::runtime::Sender<JoinResult> answer;
  Clock::time_point started;
};

namespace state {
struct Idle {};
struct Joining {
  Step step;
  Join join;
};
struct Live {
  std::unique_ptr<OpenLink> link;
};
}  // namespace state
using State = std::variant<state::Idle, state::Joining, state::Live>;

class Receiving {
 public:
  Receiving(TransportConfig config, std::shared_ptr<socket::Socket> socket, std::shared_ptr<LinkedCell> linked,
            std::shared_ptr<Counters> counters, std::shared_ptr<Waker> waker,
            vey_common::runtime::Receiver<Command> commands);

  asio::awaitable<void> run();

 private:
  [[nodiscard]] std::optional<Clock::time_point> deadline() const;
  void wake_up(Clock::time_point now);
  void on_command(Command command, Clock::time_point now);
  void on_socket_error(std::error_code error);
  void on_datagram(std::span<const std::uint8_t> bytes, std::size_t length, Clock::time_point arrival);
  void on_record(ClientRecord record, Clock::time_point now);

  void idle_rule(const std::expected<wire::Datagram, wire::WireError>& datagram);
  void on_answer(state::Joining& joining, const wire::datagram::Answer& answer, Clock::time_point now);
  void on_response(state::Joining& joining, const wire::datagram::Response& response, Clock::time_point now);
  void on_admitting(state::Joining& joining, const wire::datagram::Transport& transport, std::size_t length,
                    Clock::time_point arrival);
  void on_live(state::Live& live, const wire::datagram::Transport& transport, std::size_t length,
               Clock::time_point arrival);
  void open_link(state::Joining& joining, std::shared_ptr<const noise::Keys> keys, std::uint32_t own_index,
                 std::uint32_t server_index, Clock::time_point now);

  // Joining: what a try-send of a join datagram, or a link send, means for the join.
  void after_send(std::error_code error);
  void after_link_send(const std::expected<void, SendFailed>& sent);
  void join_socket_failure(std::error_code error);
  void fail(JoinError error);
  void answer(JoinResult result);
  // Live.
  void send_rule(Clock::time_point now);
  void link_socket_failure(std::error_code error);
  void close(LinkEnded ended);
  void unlink();

  TransportConfig config_;
  std::vector<std::uint8_t> open_datagram_;
  State state_ = state::Idle{};
  std::shared_ptr<socket::Socket> socket_;
  std::shared_ptr<LinkedCell> linked_;
  std::shared_ptr<Counters> counters_;
  std::shared_ptr<Waker> waker_;
  vey_common::runtime::Receiver<Command> commands_;
};

// The first admission among the records of the payload's first record group, if any; the end of
// the group or a record that does not decode ends the search.
[[nodiscard]] std::optional<vey_protocol::Admission> find_admission(std::span<const std::uint8_t> plaintext);

}  // namespace vey_transport::client
