#pragma once
// The catch-up: every salvo member launched at or before now (and no longer before it than its
// class's missiles live, at most kMaxCatchUpTicks) is launched from its launcher's kept motion and
// flown forward one tick at a time to now, on the data-parallel pool, with the live-salvo step the
// server and the GPU run. The results do not depend on the pool's workers or scheduling. The work
// of one catch-up is bounded in all (kMaxCatchUpSteps), however many salvos a batch announces.
//
//   catch_up::Storage storage;   // kept beside the caller's tables, from one batch to the next
//   for (const CaughtUp& salvo : catch_up::catch_up(storage, salvos, waiting, context, now, pool)) ...
//
// Storage: a catch-up of a busy batch works in about half a megabyte. Freed after each, it would go
// back to the system, and the next catch-up would fault every page of it in again (a tenth of the
// whole catch-up's time); kept, it is cleared and reused, and a catch-up no larger than the largest
// before it allocates nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "shader-common/src/missile.hpp"
#include "vey-client/src/play/picture/salvo.hpp"
#include "vey-client/src/play/picture/unplaced.hpp"
#include "vey-client/src/play/picture/waiting.hpp"
#include "vey-common/src/parallel/pool.hpp"

namespace vey_client::play::picture::catch_up {

// Items are shared out in pieces of at least this many, so small batches stay on few threads. A
// piece is small beside a thread's share (32 pieces a thread on a full batch), so that the threads
// that take the last pieces do not hold up the others for long: with a few pieces a thread, the
// last round leaves most threads idle for a good part of a piece.
inline constexpr std::size_t kPieceItems = 4;
inline constexpr std::size_t kPiecesPerThread = 32;

// One caught-up missile: the payload of a volley-flying scene change.
struct Flying {
  bool attached;                 // the target's frozen motion (tick at or before now) is attached
  std::optional<Freeze> freeze;  // the item's target freeze, when attached
  // The launcher's state at the launch while the next step still reads it (inside the guidance
  // window): without it the renderer would fly the young missile unlike the server.
  std::optional<vey_shader_common::LaunchState> launcher;
  vey_shader_common::MissileState state;
  MissileId missile;
  MissileId chain;
  ShipId target;
  Tick at;  // now
  ClassId class_id;
  std::uint8_t team;
  std::uint32_t launch_tick;
  friend bool operator==(const Flying& a, const Flying& b);
};

struct CaughtUp {
  std::vector<Flying> flying;
  std::vector<Unflown> unflown;
};

// The working storage of catch-ups and the results of the last one. One catch-up at a time.
class Storage {
 public:
  Storage();
  ~Storage();
  Storage(Storage&&) noexcept;
  Storage& operator=(Storage&&) noexcept;

 private:
  friend std::span<const CaughtUp> catch_up(Storage& storage, std::span<const Salvo> salvos, const Waiting& waiting,
                                            const FlightContext& context, Tick now,
                                            vey_common::parallel::Pool* pool, std::uint64_t max_steps);
  friend std::vector<CaughtUp> catch_up(std::span<const Salvo> salvos, const Waiting& waiting,
                                        const FlightContext& context, Tick now, vey_common::parallel::Pool* pool,
                                        std::uint64_t max_steps);
  struct Work;
  std::unique_ptr<Work> work_;
};

// One CaughtUp for each salvo, in `storage`: valid until its next catch-up. `pool` may be null:
// the items then run on the calling thread. Members are taken in salvo and member order while their
// steps fit in `max_steps`; one that does not fit is left out.
[[nodiscard]] std::span<const CaughtUp> catch_up(Storage& storage, std::span<const Salvo> salvos,
                                                 const Waiting& waiting, const FlightContext& context, Tick now,
                                                 vey_common::parallel::Pool* pool,
                                                 std::uint64_t max_steps = kMaxCatchUpSteps);

// The same in storage of its own, for a caller that catches up once.
[[nodiscard]] std::vector<CaughtUp> catch_up(std::span<const Salvo> salvos, const Waiting& waiting,
                                             const FlightContext& context, Tick now,
                                             vey_common::parallel::Pool* pool,
                                             std::uint64_t max_steps = kMaxCatchUpSteps);

}  // namespace vey_client::play::picture::catch_up
