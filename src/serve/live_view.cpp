/*
 * Turns a live drill's state into a JSON fragment for the polled pages. One pass writes the
 * members both pages share, then the order and standings unless a drill is running, then the
 * player states if the teacher asks. The fragment starts with a comma, so the caller must place it
 * after at least one member of an open object.
 */
#include "serve/live_view.hpp"

#include <algorithm>

#include "console/web/web_messages.hpp"

namespace quarn {
namespace {

// The cast drops the fraction rather than rounding: 12.9 is shown as 12.
std::string number(float value) {
    return std::to_string(static_cast<long>(value));
}

const char* outcome_name(LiveOutcome outcome) {
    switch (outcome) {
        case LiveOutcome::right:
            return "right";
        case LiveOutcome::wrong:
            return "wrong";
        case LiveOutcome::time_up:
            break;
    }
    return "time";
}

}  // namespace

const char* live_phase_name(LivePhase phase) {
    switch (phase) {
        case LivePhase::drill:
            return "drill";
        case LivePhase::results:
            return "results";
        case LivePhase::paused:
            return "paused";
        case LivePhase::over:
            break;
    }
    return "over";
}

std::string live_view_json(const LiveDrill& live, LiveTime now, bool teacher) {
    const bool during = live.phase == LivePhase::drill;
    // Drills count from 1 and verses from 0, so drill 3 reads verses[2]. A drill number of 0 is
    // held to the first verse, and the list must not be empty.
    const std::size_t index = static_cast<std::size_t>(std::max(live.drill, 1) - 1);
    int playing = 0;
    for (const LivePlayer& p : live.players) playing += p.in_drill ? 1 : 0;
    // "paused" turns true as soon as a pause is asked for, even while the phase is still "drill".
    std::string out = ",\"live\":{\"drill\":" + std::to_string(live.drill) +
                      ",\"drills\":" + std::to_string(live_drills(live)) + ",\"phase\":\"" +
                      live_phase_name(live.phase) +
                      "\",\"reference\":" + json_cp437_string(live.verses[index].reference) +
                      ",\"countdown\":" + std::to_string(live_countdown(live, now)) +
                      ",\"answered\":" + std::to_string(answered_count(live)) +
                      ",\"playing\":" + std::to_string(playing) + ",\"paused\":" +
                      (live.pause_asked || live.phase == LivePhase::paused ? "true" : "false");
    // Left out while a drill runs, so the pages cannot show who was right before it ends.
    if (!during) {
        out += ",\"order\":[";
        bool first = true;
        for (const Answered& a : right_in_order(live)) {
            // A right answer whose player is no longer in the list keeps its place, with an empty
            // name.
            const auto p = std::find_if(live.players.begin(), live.players.end(),
                                        [&](const LivePlayer& q) { return q.id == a.id; });
            out += first ? "[" : ",[";
            first = false;
            out += json_string(p == live.players.end() ? "" : p->name) + "," +
                   number(a.answer.points) + "]";
        }
        out += "],\"standings\":[";
        first = true;
        for (const Standing& s : standings(live)) {
            out += first ? "[" : ",[";
            first = false;
            out += std::to_string(s.place) + "," + json_string(s.name) + "," + number(s.total) +
                   "," + (s.present ? "true" : "false") + "]";
        }
        out += "]";
    }
    if (teacher) {
        out += ",\"players\":[";
        bool first = true;
        for (const LivePlayer& p : live.players) {
            // The order of these tests matters: a player who left is "gone" whatever they
            // answered. Once the drill has ended, one no longer in it but still holding an answer
            // shows its outcome, not "waiting". During the drill an answer shows only as
            // "answered".
            std::string state;
            if (!p.present)
                state = "gone";
            else if (!p.in_drill && !(live.phase != LivePhase::drill && p.answer))
                state = "waiting";
            else if (!p.answer)
                state = "answering";
            else if (during)
                state = "answered";
            else
                state = outcome_name(p.answer->outcome);
            out += first ? "{" : ",{";
            first = false;
            out += "\"name\":" + json_string(p.name) + ",\"state\":\"" + state +
                   "\",\"total\":" + number(p.total) + "}";
        }
        out += "]";
    }
    return out + "}";
}

}  // namespace quarn
