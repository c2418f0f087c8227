/*
 * Runs a live drill through its phases: a drill, its results, the next drill, with a pause if
 * asked, until it is over. A helper chooses the verses, begin joins the players and begin_next
 * calls them to a drill; finish_drill then follows from the timer, the last answer, a player
 * leaving or a skip. One timer serves every wait, so setting it drops the wait before. While the
 * relay follows another server's drill, the players' messages and the teacher's pause, skip and
 * end go to the relay instead.
 */
#include "serve/live_host.hpp"

#include <algorithm>
#include <chrono>

#include "console/cp437.hpp"
#include "data/fatal_error.hpp"
#include "data/run_counter.hpp"
#include "data/verse_bank.hpp"
#include "game/classroom.hpp"
#include "game/game.hpp"
#include "serve/live_records.hpp"
#include "serve/live_relay.hpp"
#include "serve/live_verses.hpp"
#include "serve/live_view.hpp"
#include "store/store.hpp"
#include "store/store_requests.hpp"

namespace quarn {

namespace {

// The final standings stay on the projector this long, unless the teacher gives it back.
constexpr LiveTime shown_after_end = std::chrono::minutes(10);

}  // namespace

// Used both to pick the players at the start and to let latecomers in, so the two stay alike.
bool may_take_part(std::string_view screen) {
    return screen == status_screens::title || screen == status_screens::instructions ||
           screen == status_screens::players;
}

// A steady clock: setting the system's date or time neither stretches nor cuts a drill.
LiveTime live_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

LiveHost::LiveHost(boost::asio::io_context& io, std::filesystem::path folder, Hooks hooks)
    : io_(io), folder_(std::move(folder)), hooks_(std::move(hooks)), timer_(io) {}

// A drill that is over may stay in live_ to show its final standings; it does not count here, so a
// new one can replace it.
bool LiveHost::running() const {
    return live_ && live_->phase != LivePhase::over;
}

// `done` is called once, with an empty text when the drill has begun and otherwise with the reason
// it has not. The first refusals call it before start returns.
void LiveHost::start(int drills, const std::vector<std::string>& references,
                     const std::vector<Game>& games, std::function<void(const std::string&)> done) {
    if (running() || starting_ || (relay_ && relay_->following()))
        return done("A live drill is under way; end it first.");
    if (drills < 1 || drills > max_live_drills)
        return done("The number of drills is 1 to " + std::to_string(max_live_drills) + ".");
    if (relay_) return start_shared(drills, references, games, std::move(done));
    if (std::none_of(games.begin(), games.end(),
                     [](const Game& g) { return may_take_part(g.screen); }))
        return done("No player stands at the title, the instructions or the player count.");
    // Held until the helper answers, so that a second start meanwhile is refused though running()
    // is still false.
    starting_ = true;
    choose_verses(drills, references,
                  [this, games, done = std::move(done)](
                      std::optional<std::vector<LiveVerse>> verses, const std::string& why) {
                      starting_ = false;
                      if (!verses) return done(why);
                      if (running()) return done("A live drill is under way; end it first.");
                      begin(std::move(*verses), games);
                      done({});
                  });
}

// Another server's players may be standing ready: the lock first, then the verses while the
// others' joins come in, and drill 1 once they have had `live_gather_time`.
void LiveHost::start_shared(int drills, const std::vector<std::string>& references,
                            const std::vector<Game>& games,
                            std::function<void(const std::string&)> done) {
    starting_ = true;
    // Once the claim succeeds, each way out that begins no drill must give the lock back with
    // release(). starting_ must be cleared on all of them, or every later start would be refused.
    relay_->claim([this, drills, references, games,
                   done = std::move(done)](const std::string& refused) {
        if (!refused.empty()) {
            starting_ = false;
            return done(refused);
        }
        // Taken before the verses are chosen, so that choosing them counts towards the gathering:
        // were it 3 s and the verses took 2 s, 1 s would be left; had they taken 4 s, none.
        const LiveTime gathered_by = live_now() + live_gather_time;
        choose_verses(drills, references,
                      [this, games, done, gathered_by](std::optional<std::vector<LiveVerse>> verses,
                                                       const std::string& why) {
                          if (!verses) {
                              starting_ = false;
                              relay_->release();
                              return done(why);
                          }
                          // Also drops the pending removal of an earlier drill's standings.
                          timer_.cancel();
                          timer_.expires_after(std::max(gathered_by - live_now(), LiveTime(0)));
                          timer_.async_wait([this, games, done, verses = std::move(*verses)](
                                                boost::system::error_code ec) mutable {
                              starting_ = false;
                              std::vector<Game> all = games;
                              for (Game& g : relay_->gathered()) all.push_back(std::move(g));
                              // A cancelled wait, as by stop(), has ec set. Remote players count
                              // too, so a drill can start with none of this server's own.
                              if (ec || std::none_of(all.begin(), all.end(), [](const Game& g) {
                                      return may_take_part(g.screen);
                                  })) {
                                  relay_->release();
                                  return done(
                                      "No player stands at the title, the instructions or the "
                                      "player count.");
                              }
                              begin(std::move(verses), all);
                              done({});
                          });
                      });
    });
}

void LiveHost::choose_verses(
    int drills, const std::vector<std::string>& references,
    std::function<void(std::optional<std::vector<LiveVerse>>, std::string)> then) {
    // The helper works on copies and answers in text, which is read back below; a refusal is a
    // first line "no" with the reason after it.
    const std::filesystem::path folder = folder_;
    hooks_.run_helper(
        [folder, drills, references, store = store_] {
            std::string why;
            try {
                // Loaded before a number is claimed, so a bank that cannot be read uses none up.
                const VerseBank bank = load_verse_bank(folder);
                // Counted in the folder as every game counts itself, so that two live drills
                // never ask the same verses in the same order.
                const float seed = store ? Store(*store).claim({{new_request_id(), 1}})[0].at(0)
                                         : claim_run_counter(folder);
                if (const auto verses = live_verses(bank, drills, references, seed, why))
                    return verses_text(*verses);
            } catch (const FatalError& e) {
                why = e.text();
            } catch (const StoreError& e) {
                why = e.what();
            }
            return "no\n" + why;
        },
        [then = std::move(then)](std::optional<std::string> text) {
            std::string why = "The verses could not be chosen.";
            std::optional<std::vector<LiveVerse>> verses;
            if (text) verses = verses_of(*text, why);
            then(std::move(verses), why);
        });
}

void LiveHost::begin(std::vector<LiveVerse> verses, const std::vector<Game>& games) {
    live_.emplace();
    live_->verses = std::move(verses);
    // Records are written once per live drill; this opens the way for the new one's.
    written_ = false;
    for (const Game& g : games)
        if (may_take_part(g.screen)) join_live(*live_, g.id, g.name);
    hooks_.log("live drill of " + std::to_string(live_drills(*live_)) + " drills started with " +
               std::to_string(live_->players.size()) + " players");
    begin_next();
}

// When paused, it goes on at once; during results, it pauses at once; during a drill, it only sets
// or takes back the wish that finish_drill acts on. Pressed twice within one drill, it changes
// nothing.
std::string LiveHost::pause() {
    if (relay_ && relay_->following()) return relay_->act("pause");
    if (!running()) return "No live drill is under way.";
    LiveDrill& live = *live_;
    if (live.phase == LivePhase::paused) {
        live.pause_asked = false;
        begin_next();
        return {};
    }
    live.pause_asked = !live.pause_asked;
    if (live.pause_asked && live.phase == LivePhase::results) {
        live.phase = LivePhase::paused;
        timer_.cancel();
    }
    return {};
}

std::string LiveHost::skip() {
    if (relay_ && relay_->following()) return relay_->act("skip");
    if (!running()) return "No live drill is under way.";
    if (live_->phase == LivePhase::drill) {
        call_unanswered_to_stop();
        finish_drill();
    } else {
        // Otherwise the wish that led to this pause would pause the live drill again after its
        // next drill.
        live_->pause_asked = false;
        begin_next();
    }
    return {};
}

// Clearing the projector takes two calls: the first ends the live drill and leaves its final
// standings up, the second removes them.
std::string LiveHost::end() {
    if (relay_ && relay_->following()) return relay_->act("end");
    if (!live_) return "No live drill is under way.";
    if (live_->phase == LivePhase::over) {
        live_.reset();  // the projector goes back to the list
        timer_.cancel();
        return {};
    }
    if (live_->phase == LivePhase::drill) call_unanswered_to_stop();
    end_live(*live_, live_now());
    finish();
    return {};
}

// A game that cannot be told (gone, or too stuck to read its channel) is out of the live
// drill, as a closed page is, so that no drill waits for it.
void LiveHost::call(PlayerId id, const LiveCall& c) {
    const bool sent = relay_ && LiveRelay::remote(id) ? relay_->call_remote(id, call_datagram(c))
                                                      : hooks_.send(id, call_datagram(c));
    // Callers may be walking live_->players at this point, so leave_live must keep its elements in
    // place.
    if (!sent && live_) leave_live(*live_, id);
}

void LiveHost::call_unanswered_to_stop() {
    const LiveCall stop{LiveCall::Kind::stop, live_->drill, 0, {}, {}, 0, 0, 0, {}};
    for (const LivePlayer& p : live_->players)
        if (p.in_drill && !p.answer) call(p.id, stop);
}

void LiveHost::wake_at(LiveTime at) {
    timer_.cancel();
    timer_.expires_after(std::max(at - live_now(), LiveTime(0)));
    // The phase is looked at when the timer fires, not when it is set; if paused or over by then,
    // nothing happens.
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec || !live_) return;
        if (live_->phase == LivePhase::drill)
            finish_drill();
        else if (live_->phase == LivePhase::results)
            begin_next();
    });
}

void LiveHost::begin_next() {
    LiveDrill& live = *live_;
    // Another server's pages hear of the drill through the store: a longer lead for them.
    const bool shared =
        relay_ && std::any_of(live.players.begin(), live.players.end(), [](const LivePlayer& p) {
            return p.present && LiveRelay::remote(p.id);
        });
    const LiveTime start = live_now() + (shared ? live_shared_lead : live_start_lead);
    // With no further drill to begin, the live drill ends here, whether the timer, a skip or a
    // resume led to it.
    if (!begin_drill(live, start)) {
        end_live(live, live_now());
        finish();
        return;
    }
    LiveCall c;
    c.kind = LiveCall::Kind::drill;
    c.drill = live.drill;
    c.drills = live_drills(live);
    // Drills count from 1 and the verses from 0: drill 3 asks verses[2].
    c.verse = live.verses[static_cast<std::size_t>(live.drill - 1)];
    c.starts_at = start;
    for (const LivePlayer& p : live.players)
        if (p.in_drill) call(p.id, c);
    // Set before the check below, as finish_drill sets or cancels the same timer for what follows.
    wake_at(live.until);
    // A drill no one is in is over at once.
    if (drill_done(live, live_now())) finish_drill();
}

void LiveHost::finish_drill() {
    LiveDrill& live = *live_;
    // Several events can end the same drill; only the first finds it in this phase, so its
    // standings go out once.
    if (live.phase != LivePhase::drill) return;
    end_drill(live, live_now());
    // A table of its own, so a player dropped by a failed call does not shift the others' places.
    // Players who left still count: with 12 in the table and 2 of them gone, ten calls go out,
    // each giving 12 as the size.
    const std::vector<Standing> table = standings(live);
    for (const Standing& s : table) {
        if (!s.present) continue;
        LiveCall c{LiveCall::Kind::standings,      live.drill, 0, {}, {}, s.place,
                   static_cast<int>(table.size()), s.total,    {}};
        c.leaders.push_back({display_name(cp437_name(table.front().name)), table.front().total});
        call(s.id, c);
    }
    // After the last drill a wish to pause is passed over, and the timer leads on to the end.
    if (live.pause_asked && !last_drill(live)) {
        live.phase = LivePhase::paused;
        timer_.cancel();
    } else {
        wake_at(live.until);
    }
}

void LiveHost::finish() {
    LiveDrill& live = *live_;
    timer_.cancel();
    // The state is copied for the helper before the calls below, which can drop players from it.
    write_records();
    const std::vector<Standing> table = standings(live);
    std::vector<LiveRank> first;
    for (std::size_t i = 0; i < table.size() && i < 3; ++i)
        first.push_back({display_name(cp437_name(table[i].name)), table[i].total});
    for (const Standing& s : table) {
        if (!s.present) continue;
        LiveCall c{LiveCall::Kind::over,           live.drill, 0,    {}, {}, s.place,
                   static_cast<int>(table.size()), s.total,    first};
        call(s.id, c);
    }
    hooks_.log("live drill over after " + std::to_string(live.drill) + " drills");
    // Given back to the list after a while, so that the projector does not stay on it.
    timer_.expires_after(shown_after_end);
    timer_.async_wait([this](boost::system::error_code ec) {
        if (!ec && live_ && live_->phase == LivePhase::over) live_.reset();
    });
}

void LiveHost::write_records() {
    if (written_ || !live_) return;
    // Set before the helper has run: a failed write is logged, not tried again.
    written_ = true;
    // The helper has the state as it stands now, copied with its process.
    hooks_.run_helper(
        [folder = folder_, store = store_, live = *live_] {
            return store ? write_live_records_to_store(*store, live)
                         : write_live_records(folder, live);
        },
        [this](std::optional<std::string> failures) {
            // No text means the helper did not report back; an empty one means it had no failure
            // to tell.
            if (!failures)
                hooks_.log("live drill: its records may not all be written");
            else if (!failures->empty())
                hooks_.log("live drill: " + *failures);
        });
}

void LiveHost::status(const Game& game) {
    if (relay_ && relay_->following()) return relay_->status(game);
    if (!running()) return;
    LiveDrill& live = *live_;
    LivePlayer* p = live_player(live, game.id);
    if (game.screen == status_screens::live_drill) return;
    if (may_take_part(game.screen)) {
        // Called and not yet there, it still says where it was called from.
        if (p && p->present) return;
        // Also brings back a player who had left. One who comes in during drill 3 is told to wait
        // for drill 4.
        LivePlayer& joined = join_live(live, game.id, game.name);
        call(joined.id, LiveCall{LiveCall::Kind::wait, live.drill + 1, 0, {}, {}, 0, 0, 0, {}});
        return;
    }
    // Anywhere else it has gone its own way: out of the live drill, as a closed page is.
    if (p && p->present) gone(game.id);
}

void LiveHost::answer(PlayerId id, const LiveAnswer& a) {
    if (relay_ && relay_->following()) return relay_->answer(id, a);
    if (!running()) return;
    record_answer(*live_, id, a, live_now());
    // The last answer awaited ends the drill without waiting for the timer.
    if (drill_done(*live_, live_now())) finish_drill();
}

void LiveHost::gone(PlayerId id) {
    if (relay_ && relay_->following()) return relay_->gone(id);
    if (!running()) return;
    leave_live(*live_, id);
    if (drill_done(*live_, live_now())) finish_drill();
}

// Unlike end(), it calls no player and sets no new timer. A drill already over is left alone, as
// finish() has handed its records to a helper.
void LiveHost::stop() {
    timer_.cancel();
    if (!running()) return;
    end_live(*live_, live_now());
    // A helper that is told to stop along with the games still writes; only a lock wait is
    // cut short.
    write_records();
    hooks_.log("live drill ended by the server's stop; its results so far are written");
}

std::string LiveHost::projector_json() const {
    if (relay_ && relay_->following()) return relay_->projector_json();
    if (!live_) return {};
    // The same limit as the timer's in finish(), checked here as well; the teacher's view has no
    // such check.
    if (live_->phase == LivePhase::over && live_now() - live_->ended > shown_after_end) return {};
    return live_view_json(*live_, live_now(), false);
}

std::string LiveHost::teacher_json() const {
    if (relay_ && relay_->following()) return relay_->teacher_json();
    if (!live_) return {};
    return live_view_json(*live_, live_now(), true);
}

}  // namespace quarn
