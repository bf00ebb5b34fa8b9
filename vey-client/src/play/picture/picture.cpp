/*
 * Builds the picture from a welcome and then folds batches of tick-stamped records into it.
 * `Picture::apply` makes one `Dispatch` per batch, which notes each record's tick and visits the
 * record into the matching `on` overload. Those overloads update `contents` and queue what the
 * scene must show in `contents.changes`. Since records can come late, many overloads first pass a
 * gate: `newest` compares ticks per piece of state, and `gone_check` drops records of ships
 * already gone. The missile catch-up runs once, after the last record.
 */
#include "vey-client/src/play/picture/picture.hpp"

#include <algorithm>
#include <variant>

#include "vey-common/src/error/try.hpp"

namespace vey_client::play::picture {
namespace {

namespace proto = vey_protocol;
using Variant = StateKey::Variant;

// The last line takes whatever the two tests leave, so an alternative added to `ShipEnd` would
// come out as PlayAreaEdge until it gets a test of its own.
ShipEndKind end_kind(const proto::ShipEnd& end) {
  if (std::holds_alternative<proto::ship_end::DestroyedBy>(end)) return ShipEndKind::DestroyedByPlayer;
  if (std::holds_alternative<proto::ship_end::Removed>(end)) return ShipEndKind::Removed;
  return ShipEndKind::PlayAreaEdge;
}

bool is_ended(const proto::MatchStatus& status) { return std::holds_alternative<proto::match_status::Ended>(status); }

std::optional<proto::MatchResult> result_of(const proto::MatchStatus& status) {
  if (const auto* ended = std::get_if<proto::match_status::Ended>(&status)) return ended->result;
  return std::nullopt;
}

// The weapon values the renderer keeps per class. The laser is compared whole: a change of any of
// its figures re-sends the class's weapons, which costs one change and can't leave one stale.
bool same_weapons(const proto::ShipClass& a, const proto::ShipClass& b) {
  return a.launcher == b.launcher && a.point_defence == b.point_defence && a.laser == b.laser;
}

// Stops at the first class whose asset has no kind and names that class in the failure, so a
// returned list covers every shown class.
std::expected<std::vector<scene::ClassModel>, PictureFailure> class_models(const proto::ShownClasses& classes,
                                                                          const Kinds& kinds) {
  std::vector<scene::ClassModel> models;
  for (const auto& [id, ship_class] : classes.iter()) {
    const auto kind = kinds.find(ship_class.asset);
    if (kind == kinds.end()) return std::unexpected(picture_failure::ClassAsset{id, ship_class.asset});
    models.push_back(scene::ClassModel{kind->second, id});
  }
  return models;
}

// A respawning player still has a team, so both seats give its bit. A missing entry or another
// seat gives none, which `update_ended` turns into NoTeam.
std::optional<std::uint8_t> viewer_seat_team_bit(const Lobby& lobby, PlayerId viewer) {
  const auto entry = lobby.find(viewer);
  if (entry == lobby.end()) return std::nullopt;
  if (const auto* playing = std::get_if<proto::seat::Playing>(&entry->second.seat)) return team_byte(playing->team);
  if (const auto* back = std::get_if<proto::seat::Respawning>(&entry->second.seat)) return team_byte(back->team);
  return std::nullopt;
}

}  // namespace

// For an ended match this is the same `at` that `update_ended` compares, so an end stated by the
// welcome and a later record of that same end are recognised as one.
std::uint64_t first_word(const proto::MatchStatus& status) {
  return std::visit(
      [](const auto& s) -> std::uint64_t {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (std::is_same_v<S, proto::match_status::Starting>) return s.at;
        else if constexpr (std::is_same_v<S, proto::match_status::Running>) return s.began;
        else if constexpr (std::is_same_v<S, proto::match_status::Ended>) return s.at;
        else return 0;
      },
      status);
}

// A welcome into an ended match starts with NoTeam because the lobby is still empty;
// `update_ended` fills the team in once the viewer's entry arrives. The settings and classes get
// the welcome's tick in `newest`, so an older record can't replace what the welcome stated.
Contents::Contents(const proto::Welcome& welcome, Tick tick)
    : settings(welcome.settings),
      classes(welcome.classes),
      ended{first_word(welcome.status), result_of(welcome.status),
            is_ended(welcome.status) ? EndTeam::NoTeam : EndTeam::NotEnded},
      status(welcome.status),
      status_tick(tick),
      viewer(welcome.player),
      newest{{StateKey{Variant::Settings}, tick}, {StateKey{Variant::Classes}, tick}} {}

void Contents::refill(std::span<const scene::ClassModel> models) {
  // Clearing has to come first: what is still queued was meant for the scene being replaced, and
  // the lines below fill the same list.
  changes.clear();
  for (const auto& [id, ship_class] : classes.iter()) class_weapons(changes, id, ship_class);
  for (const scene::ClassModel& model : models) class_model(changes, model.kind, model.class_id);
  ships.reappear(changes);
}

std::expected<Picture, PictureFailure> Picture::open(SceneOpener& gpu, const proto::Welcome& welcome, Tick tick,
                                                     std::shared_ptr<const vey_asset::field::FieldLayout> layout,
                                                     const AssetTables& tables) {
  Picture picture(Contents(welcome, tick));
  // The picture has no scene until this call, so the first opening and a later change of field
  // share one path. On failure the unfinished picture is dropped and the caller gets only the
  // error.
  VEY_TRY(picture.reopen(gpu, std::move(layout), tables));
  return picture;
}

std::expected<void, PictureFailure> Picture::reopen(SceneOpener& gpu,
                                                    std::shared_ptr<const vey_asset::field::FieldLayout> layout,
                                                    const AssetTables& tables) {
  // Both steps that can fail run before any member is assigned, which is what keeps the old scene,
  // field and queued changes intact on an error. The layout is lent to `open_scene` as a raw
  // pointer, so moving it into the field must come afterwards.
  const auto models = VEY_TRY(class_models(contents.classes, tables.kinds));
  auto scene = VEY_TRY(gpu.open_scene(layout.get()), vey_common::error::into<picture_failure::Scene>);
  scene_ = std::move(scene);
  field_ = SceneField::of(std::move(layout), tables);
  contents.refill(models);
  return {};
}

std::optional<proto::Seat> Picture::seat() const {
  const auto entry = contents.lobby.find(contents.viewer);
  if (entry == contents.lobby.end()) return std::nullopt;
  return entry->second.seat;
}

// The pointers lead into this picture's own `contents`, so a context made before a batch sees the
// effect of each record as it is applied. It must not be used after the picture is moved or
// destroyed, nor after `bodies` is gone.
MissileContext Picture::missile_context(const BodyFiles& bodies) {
  return MissileContext{.classes = &contents.classes,
                        .bodies = &bodies,
                        .kept = &contents.kept,
                        .ships = &contents.ships,
                        .viewer = contents.viewer,
                        .lobby = &contents.lobby};
}

// One batch's records, applied one at a time; the record's alternative picks the overload.
class Picture::Dispatch {
 public:
  // Two clocks are kept apart: `now_` is the render tick, fixed for the batch, while `tick_` is
  // the stamp of the record in hand and is what the ordering rules compare. The other arguments
  // are held by reference and must outlive the batch.
  Dispatch(Contents& contents, orders::OrderList& orders, const Kinds& kinds, Tick now, const MissileContext& context)
      : c_(contents), orders_(orders), kinds_(kinds), now_(now), context_(context) {}

  // A failure stops the batch.
  [[nodiscard]] std::optional<PictureFailure> apply(Tick tick, const proto::StreamRecord& record) {
    // The overloads read `tick_`, so it is set before the visit. They return nothing and report
    // through `failure_`, which the exchange empties so that a failure is handed out once.
    tick_ = tick;
    std::visit([this](const auto& r) { on(r); }, record);
    return std::exchange(failure_, std::nullopt);
  }

 private:
  // Records that the picture does not keep: the welcome opens it, the session takes the clock
  // rate and the bitrate before the batch, and admissions are the session's.
  void on(const proto::Welcome&) {}
  void on(const proto::ClockRate&) {}
  void on(const proto::Admission&) {}
  void on(const proto::Bitrate&) {}

  void on(const proto::MatchStatus& status) {
    // Stricter than `newest`: an equal tick is dropped too. After a welcome at tick 100, a status
    // stamped 100 is ignored and one stamped 101 is taken.
    if (tick_ <= c_.status_tick) return;
    // Only the values go. The score ticks in `newest` stay, so a late score from before a player's
    // last one is still dropped.
    if (std::holds_alternative<proto::match_status::Starting>(status)) c_.scores.clear();
    c_.status = status;
    c_.status_tick = tick_;
    update_ended();
  }

  void on(const proto::MatchSettings& settings) {
    if (!newest({Variant::Settings})) return;
    c_.settings = settings;
  }

  void on(const proto::ShownClasses& classes) {
    if (!newest({Variant::Classes})) return;
    // Each class is compared with the table still held, so `c_.classes` may be replaced only after
    // the loop. A new class queues both its weapons and its model; a known class with only a new
    // asset queues just the model.
    for (const auto& [id, ship_class] : classes.iter()) {
      const proto::ShipClass* old = c_.classes.find(id);
      if (old == nullptr || !same_weapons(*old, ship_class)) class_weapons(c_.changes, id, ship_class);
      if (old == nullptr || old->asset != ship_class.asset) {
        const auto kind = kinds_.find(ship_class.asset);
        if (kind == kinds_.end()) {
          failure_ = picture_failure::ClassAsset{id, ship_class.asset};
          return;
        }
        class_model(c_.changes, kind->second, id);
      }
    }
    c_.classes = classes;
  }

  void on(const proto::LobbyPlayer& player) {
    if (!newest({Variant::Player, player.player.value()})) return;
    c_.lobby.insert_or_assign(player.player, player);
    // The viewer's own entry may arrive after the match ended, and it can supply the team that the
    // end still lacks.
    update_ended();
  }

  void on(const proto::PlayerLeft& left) {
    // Shares its key with LobbyPlayer, and the key outlives the lobby entry: after a leave at tick
    // 50, a late entry stamped 40 can't bring the player back.
    if (!newest({Variant::Player, left.player.value()})) return;
    c_.lobby.erase(left.player);
  }

  void on(const proto::ShipAppears& appears) {
    if (c_.ships.appears(appears, tick_, c_.kept, c_.changes)) count(Unplaced::Kind::OlderContact);
    // Runs even when the appearance was counted as older, unlike for a ShipWhole, where an older
    // record goes no further.
    c_.missiles.ship_known(appears.ship, now_, context_, c_.changes);
  }

  void on(const proto::ShipWhole& whole) {
    if (!gone_check(whole.ship)) return;
    if (c_.ships.whole(whole, c_.kept, c_.changes)) {
      count(Unplaced::Kind::OlderWhole);
    } else {
      c_.missiles.ship_known(whole.ship, now_, context_, c_.changes);
    }
  }

  void on(const proto::ShipChange& change) {
    if (!gone_check(change.ship)) return;
    // A change that can't be applied is counted by its error and doesn't stop the batch.
    if (const auto applied = c_.ships.change(change, tick_, c_.kept, c_.changes); !applied) {
      c_.unplaced.count(Unplaced::change(applied.error()));
    }
  }

  void on(const proto::ShipGone& gone) { ship_end(gone.ship, gone.why); }

  void on(const proto::Health& health) {
    // The order of the two checks matters: `newest` stores the tick as it tests, so a record of a
    // gone ship must be dropped before it can leave a key behind. The magazine, turn and
    // standing-order records follow the same order.
    if (!gone_check(health.ship) || !newest({Variant::Health, health.ship.value()})) return;
    c_.ships.held_or_new(health.ship).health = health;
  }

  void on(const proto::LaunchChain& chain) { c_.missiles.chain(chain, tick_, now_, context_, c_.changes); }
  void on(const proto::MissileWhole& whole) { c_.missiles.whole(whole, tick_, now_, context_, c_.changes); }

  void on(const proto::Burnout& burnout) {
    if (c_.missiles.live_of(burnout.missile)) {
      missile_burnout(c_.changes, burnout.missile, tick_);
    } else {
      // The missile isn't live, so the record is handed over with its tick to wait under the
      // missile's id instead of being dropped.
      c_.missiles.wait(burnout.missile, tick_, waiting_record::Burnout{burnout.missile});
    }
  }

  void on(const proto::MissileGone& gone) { c_.missiles.gone(gone.missile, gone.why, tick_, c_.changes); }

  void on(const proto::LockBreak& broke) {
    c_.missiles.lock_break(broke.ship, motion_of(broke.motion), tick_, now_, context_, c_.changes);
  }

  void on(const proto::LockChange& lock) {
    // Both ships must pass. The test stops at the first that fails, so a dropped lock is counted
    // once even if both have ended.
    if (!lock_gone_check(lock.locker) || !lock_gone_check(lock.target)) return;
    c_.ships.lock(lock, tick_);
  }

  void on(const proto::PdFire& fire) {
    if (!gone_check(fire.mount.ship)) return;
    c_.missiles.firing(fire, tick_, c_.changes);
  }

  // Drawn whatever the picture knows of the two ships: the beam is the server's word.
  void on(const proto::BeamShot& shot) {
    beam_shot(c_.changes, tick_, shot);
    if (HeldShip* shooter = c_.ships.held(shot.mount.ship)) {
      // Keeps the latest beam whatever the arrival order: with 90 held, a late shot stamped 80
      // leaves 90. With none held, both sides are this record's tick.
      shooter->last_beam = std::max(shooter->last_beam.value_or(tick_), tick_);
    }
  }

  void on(const proto::OrderAnswer& answer) {
    // The order list is told first and without a gone check, so an order for a ship that has since
    // gone still gets its outcome. Standing orders in an answer then take the same path, and the
    // same key, as a StandingChange.
    orders_.answered(answer, tick_);
    if (const auto* standing = std::get_if<proto::StandingOrders>(&answer.outcome)) {
      standing_orders(answer.ship, *standing);
    }
  }

  void on(const proto::StandingChange& change) { standing_orders(change.ship, change.orders); }

  void on(const proto::ScoreChange& score) {
    if (!newest({Variant::Score, score.player.value()})) return;
    c_.scores.insert_or_assign(score.player, score.score);
  }

  void on(const proto::OwnMagazine& magazine) {
    const ShipId ship = magazine.magazine.ship;
    if (!gone_check(ship) || !newest({Variant::Magazine, ship.value()})) return;
    c_.ships.held_or_new(ship).magazine = magazine;
  }

  void on(const proto::TurnChange& turn) {
    if (!gone_check(turn.ship) || !newest({Variant::Turn, turn.ship.value()})) return;
    c_.ships.held_or_new(turn.ship).turn = turn.turn;
  }

  void standing_orders(ShipId ship, const proto::StandingOrders& orders) {
    if (!gone_check(ship) || !newest({Variant::Standing, ship.value()})) return;
    c_.ships.standing(ship, orders);
  }

  // The ship left the picture or ended.
  void ship_end(ShipId ship, const proto::ShipGoneWhy& why) {
    // The details for the toast are read before `c_.ships.gone` runs, while the ship is still held
    // as it was, but are pushed only once that call has accepted the record. Only an end, not a
    // loss of sight, of a ship in the picture that the viewer owns makes an entry.
    std::optional<LostShip> lost;
    if (const auto* ended = std::get_if<proto::ship_gone_why::Ended>(&why)) {
      const HeldShip* held = c_.ships.held(ship);
      const presence::In* in = held == nullptr ? nullptr : held->in_picture();
      if (in != nullptr && owner_id(in->appearance.owner) == c_.viewer) {
        const auto* by = std::get_if<proto::ship_end::DestroyedBy>(&ended->end);
        lost = LostShip{end_kind(ended->end), by == nullptr ? 0 : by->by.value(),
                        in->appearance.number.value(), in->appearance.class_id};
      }
    }
    const std::optional<ShipEndOf> end = c_.ships.gone(ship, why, tick_, c_.kept);
    if (!end) {
      // Older than the ship's latest entering; its final motion still freezes its track.
      if (const auto* unseen = std::get_if<proto::ship_gone_why::Unseen>(&why); unseen && unseen->motion) {
        c_.missiles.lock_break(ship, motion_of(*unseen->motion), tick_, now_, context_, c_.changes);
      }
      count(Unplaced::Kind::OlderContact);
      return;
    }
    if (lost) c_.lost.push_back(*lost);
    c_.missiles.release(c_.missiles.held_by_target(ship), now_, context_, c_.changes);
    ship_gone(c_.changes, *end, ship, tick_);
    c_.missiles.launcher_gone(ship, tick_, c_.changes);
    c_.missiles.forget_firings(ship);
    // These ticks can go because `gone_check` now guards the ship: with a gone mark at tick 50, a
    // health record stamped 45 is dropped there, and one stamped 51 passes and makes a new key.
    for (const Variant variant : {Variant::Health, Variant::Standing, Variant::Turn, Variant::Magazine}) {
      c_.newest.erase(StateKey{variant, ship.value()});
    }
  }

  // The newest-tick rule: false (drop the record) when the key holds a newer tick.
  [[nodiscard]] bool newest(StateKey key) {
    // Tests and stores in one step, so call it only when the record will be used if it passes.
    // With 20 held, 19 is dropped while 20 and 21 pass; between equal ticks the later arrival
    // wins.
    const auto [entry, made] = c_.newest.try_emplace(key, tick_);
    if (made) return true;
    if (entry->second > tick_) return false;
    entry->second = tick_;
    return true;
  }

  // False (counted, drop the record) when the ship went out of sight or ended at or after the tick.
  [[nodiscard]] bool gone_check(ShipId ship) {
    const Contact* contact = c_.ships.contact(ship);
    // A ship without a contact or a gone mark passes. The mark's own tick is dropped: with a mark
    // at 50, a record stamped 50 fails and 51 passes.
    if (contact == nullptr || !contact->gone || tick_ > contact->gone->tick) return true;
    count(Unplaced::Kind::OfGoneShip);
    return false;
  }

  // A lock is refused only by an end: a ship out of sight keeps its locks.
  [[nodiscard]] bool lock_gone_check(ShipId ship) {
    const Contact* contact = c_.ships.contact(ship);
    if (contact == nullptr || !contact->gone || contact->gone->kind != GoneMark::Kind::Ended ||
        tick_ > contact->gone->tick) {
      return true;
    }
    count(Unplaced::Kind::OfGoneShip);
    return false;
  }

  void update_ended() {
    MatchEnd& ended = c_.ended;
    const auto* over = std::get_if<proto::match_status::Ended>(&c_.status);
    if (over == nullptr) {
      // Starting and Running clear the end, but NotStarted leaves it as it is, so an end already
      // set stays until the next match starts.
      if (!std::holds_alternative<proto::match_status::NotStarted>(c_.status)) ended.team = EndTeam::NotEnded;
      return;
    }
    const std::optional<std::uint8_t> bit = viewer_seat_team_bit(c_.lobby, c_.viewer);
    const EndTeam team = !bit ? EndTeam::NoTeam : *bit == 0 ? EndTeam::Alpha : EndTeam::Bravo;
    // The same end again: its result and any known team are frozen, and only NoTeam can still be
    // filled in. With an end at 900 and NoTeam, a Bravo seat sets Bravo, and a later move to Alpha
    // changes nothing. The team must be tested too, because `first_word` may hold the start of a
    // match that was still running at the welcome.
    if (ended.team != EndTeam::NotEnded && ended.first_word == over->at) {
      if (ended.team == EndTeam::NoTeam) ended.team = team;
      return;
    }
    ended = MatchEnd{over->at, over->result, team};
  }

  void count(Unplaced::Kind kind) { c_.unplaced.count(Unplaced::of(kind)); }

  Contents& c_;
  orders::OrderList& orders_;
  const Kinds& kinds_;
  Tick now_;
  const MissileContext& context_;
  Tick tick_ = 0;
  std::optional<PictureFailure> failure_;
};

std::expected<void, PictureFailure> Picture::apply(std::span<const std::pair<Tick, proto::StreamRecord>> batch,
                                                   orders::OrderList& orders, const Kinds& kinds, RenderTime now,
                                                   const BodyFiles& bodies, vey_common::parallel::Pool* pool) {
  // `Dispatch` keeps a reference to this context, so it must be a local that lives as long as the
  // dispatch.
  const MissileContext context = missile_context(bodies);
  Dispatch dispatch(contents, orders, kinds, now.tick, context);
  for (const auto& [tick, record] : batch) {
    if (auto failure = dispatch.apply(tick, record)) return std::unexpected(std::move(*failure));
  }
  // Runs once after the loop, so it works from the state that the whole batch left behind.
  contents.missiles.catch_up(now.tick, context, contents.changes, pool);
  return {};
}

}  // namespace vey_client::play::picture
