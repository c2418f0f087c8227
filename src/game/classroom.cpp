/*
 * Links the game to an optional classroom: it reports the player's state, gives access to the
 * shared store and lets a live call interrupt a wait for a key. Without a classroom, or without
 * the hook concerned, reports are dropped and lookups give null, so callers need no check of their
 * own.
 */
#include "game/classroom.hpp"

#include "game/game.hpp"

namespace quarn {

void report_status(const Game& g, std::string_view screen) {
    if (!g.classroom || !g.classroom->report) return;
    PlayerStatus status{screen, g.players, 0, {}};
    const bool in_game = screen == status_screens::drill || screen == status_screens::final_score ||
                         screen == status_screens::high_score ||
                         screen == status_screens::live_drill;
    // A count of 0, before the players are chosen, leaves drill and scores at zero.
    if (g.players == 1) {
        if (in_game) status.drill = static_cast<int>(g.one_player.drill);
        status.scores = {g.one_player.score, 0};
    } else if (g.players == 2) {
        if (in_game) status.drill = static_cast<int>(g.duel.drill);
        status.scores = g.duel.scores;
    }
    g.classroom->report(status);
}

const ClassStore* class_store(const Game& g) {
    return g.classroom && g.classroom->store ? &g.classroom->store : nullptr;
}

const LiveCall* live_call(const Game& g) {
    if (!g.classroom || !g.classroom->next_call) return nullptr;
    return g.classroom->next_call();
}

void take_live_call(const Game& g) {
    if (g.classroom && g.classroom->take_call) g.classroom->take_call();
}

namespace {

// Only a call to take part: waiting for the next drill, or a drill that has not begun yet.
bool calls_to_play(const LiveCall& call, Instant now) {
    if (call.kind == LiveCall::Kind::wait) return true;
    return call.kind == LiveCall::Kind::drill && call.starts_at > now;
}

}  // namespace

// An empty result leaves the call untaken, for the caller to hand on to the live drill.
std::optional<Key> key_or_live_call(Game& g) {
    Console& c = g.con;
    for (;;) {
        // Calls that cannot be joined, such as a drill starting exactly now, are taken off until a
        // joinable one or none is left.
        while (const LiveCall* call = live_call(g)) {
            if (calls_to_play(*call, c.platform.now())) return std::nullopt;
            take_live_call(g);
        }
        if (const std::optional<Key> key = poll_key(c)) return key;
        present(c);
        c.platform.wait(c.timer.next_wake());
    }
}

}  // namespace quarn
