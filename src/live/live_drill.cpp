/*
 * Moves one LiveDrill through its phases, which decide what each function may do. begin_drill
 * fixes who takes part, record_answer adds to the totals while the drill runs, and end_drill fills
 * in the missing answers and opens the results. Nothing here ends a drill by itself: the caller
 * asks drill_done and then calls end_drill. Standings and results are worked out afresh from the
 * players at each call, so no ranking has to be kept in step.
 */
#include "live/live_drill.hpp"

#include <algorithm>

namespace quarn {

int live_drills(const LiveDrill& live) {
    return static_cast<int>(live.verses.size());
}

LivePlayer* live_player(LiveDrill& live, PlayerId id) {
    for (LivePlayer& p : live.players)
        if (p.id == id) return &p;
    return nullptr;
}

LivePlayer& join_live(LiveDrill& live, PlayerId id, std::string_view name) {
    if (LivePlayer* known = live_player(live, id)) return *known;
    // Only an absent player's place can be taken over: two players present under one name stay two
    // entries.
    if (!name.empty())
        for (LivePlayer& p : live.players)
            if (!p.present && p.name == name) {
                p.id = id;
                p.present = true;
                // With in_drill off, record_answer refuses the returning player until begin_drill,
                // so leaving and coming back gives no second try at a drill.
                p.in_drill = false;
                p.answer.reset();
                return p;
            }
    // The reference given back holds only until the next new player, since growing the vector may
    // move them all.
    LivePlayer& p = live.players.emplace_back();
    p.id = id;
    p.name = std::string(name);
    return p;
}

void leave_live(LiveDrill& live, PlayerId id) {
    if (LivePlayer* p = live_player(live, id)) {
        p->present = false;
        // drill_done no longer waits for this player; an answer already counted stays.
        p->in_drill = false;
    }
}

bool begin_drill(LiveDrill& live, LiveTime start) {
    // `drill` is also the number of drills begun: with 10 verses, the call made while it is 10 is
    // refused.
    if (live.phase == LivePhase::over || live.drill >= live_drills(live)) return false;
    live.drill += 1;
    live.phase = LivePhase::drill;
    live.started = start;
    live.until = start + live_drill_limit;
    live.answers.clear();
    for (LivePlayer& p : live.players) {
        // Settled once for the whole drill, so whoever joins later waits for the next. The drill
        // counts as played from here, even for a player who leaves without answering.
        p.in_drill = p.present;
        p.answer.reset();
        if (p.in_drill) p.drills_played += 1;
    }
    return true;
}

bool record_answer(LiveDrill& live, PlayerId id, const LiveAnswer& answer, LiveTime at) {
    LivePlayer* p = live_player(live, id);
    if (live.phase != LivePhase::drill || !p || !p->in_drill || p->answer ||
        answer.drill != live.drill)
        return false;
    // The points come from the game, so they are bounded here before they reach the total: wrong
    // with 50 counts 0, right with 150 counts 101.
    LiveAnswer counted = answer;
    if (counted.outcome != LiveOutcome::right)
        counted.points = 0;
    else
        counted.points = std::clamp(counted.points, 0.0F, 101.0F);
    p->answer = counted;
    p->total += counted.points;
    if (counted.outcome == LiveOutcome::right) p->right += 1;
    live.answers.push_back({id, counted, at});
    return true;
}

bool drill_done(const LiveDrill& live, LiveTime now) {
    if (live.phase != LivePhase::drill) return false;
    if (now >= live.until) return true;
    // True for an empty class too, so a drill everyone has left does not run to its limit.
    return std::none_of(live.players.begin(), live.players.end(),
                        [](const LivePlayer& p) { return p.in_drill && !p.answer; });
}

void end_drill(LiveDrill& live, LiveTime now) {
    // A second call changes nothing, so the results' end is not pushed back.
    if (live.phase != LivePhase::drill) return;
    for (LivePlayer& p : live.players)
        if (p.in_drill && !p.answer) p.answer = LiveAnswer{live.drill, LiveOutcome::time_up, 0};
    // The last drill's results are shown as every other's; the end follows them.
    live.phase = LivePhase::results;
    live.until = now + live_results_time;
}

bool last_drill(const LiveDrill& live) {
    return live.drill >= live_drills(live);
}

void end_live(LiveDrill& live, LiveTime now) {
    if (live.phase == LivePhase::over) return;
    // Does nothing when results are already showing; otherwise it gives the timeouts before the
    // phase becomes over, after which end_drill would no longer act.
    end_drill(live, now);
    live.phase = LivePhase::over;
    live.ended = now;
}

int live_countdown(const LiveDrill& live, LiveTime now) {
    // The start may lie ahead of `now`, and the negative time passed would show more than 100. Two
    // and a half intervals after the start, `passed` is cut to 2 and the countdown is 98.
    if (live.phase != LivePhase::drill || now < live.started) return 100;
    const auto passed = static_cast<int>((now - live.started) / live_interval);
    return std::max(0, 100 - passed);
}

// Once end_drill has run, those who timed out are counted as well, since they then hold an answer.
int answered_count(const LiveDrill& live) {
    return static_cast<int>(
        std::count_if(live.players.begin(), live.players.end(),
                      [](const LivePlayer& p) { return p.in_drill && p.answer; }));
}

std::vector<Standing> standings(const LiveDrill& live) {
    std::vector<Standing> out;
    for (const LivePlayer& p : live.players)
        out.push_back({0, p.id, p.name, p.total, p.right, p.present});
    // Stable, because the players stand in joining order and equal totals must keep it.
    std::stable_sort(out.begin(), out.end(),
                     [](const Standing& a, const Standing& b) { return a.total > b.total; });
    // Each tie copies the place of the entry before it, so a tie of any length shares one place;
    // the next lower total takes its index plus one.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].place =
            i > 0 && out[i].total == out[i - 1].total ? out[i - 1].place : static_cast<int>(i) + 1;
    return out;
}

std::vector<Answered> right_in_order(const LiveDrill& live) {
    std::vector<Answered> out;
    for (const Answered& a : live.answers)
        if (a.answer.outcome == LiveOutcome::right) out.push_back(a);
    return out;
}

std::vector<GameResult> live_results(const LiveDrill& live, std::time_t time,
                                     const std::vector<PlayerId>& entered) {
    std::vector<GameResult> out;
    for (const Standing& s : standings(live)) {
        // A standing does not carry drills_played, so the player is looked up again by id; those
        // who joined but never began a drill get no record.
        const auto p = std::find_if(live.players.begin(), live.players.end(),
                                    [&](const LivePlayer& q) { return q.id == s.id; });
        if (p == live.players.end() || p->drills_played == 0) continue;
        GameResult r;
        r.time = time;
        r.joining_name = s.name;
        r.players = 1;
        r.scores = {s.total, 0};
        r.right = {s.right, 0};
        r.entered_list = std::find(entered.begin(), entered.end(), s.id) != entered.end();
        r.live_drills = live_drills(live);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace quarn
