// The live drill: the whole class finds the same verse at the same moment. Its course (drill
// under way, results shown, paused, over), who takes part, the answers in the order they came
// and the standings, as plain state and the rules that move it, with time as an input.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/results_file.hpp"

namespace quarn {

// A game of the server, by the order it was started in.
using PlayerId = std::uint64_t;
// On the machine's monotonic clock, which every process of the server shares.
using LiveTime = std::chrono::nanoseconds;

inline constexpr int default_live_drills = 10;
inline constexpr int max_live_drills = 50;
// One countdown interval: 18 PC clock ticks.
inline constexpr LiveTime live_interval{988'674'599};
// A drill no one finishes ends here: the countdown of 101 shown values, each key typed
// restarting an interval (at most 20 keys), and room for a slow page.
inline constexpr LiveTime live_drill_limit = live_interval * (101 + 20) + std::chrono::seconds(3);
// How long each page shows its result and the standings before the next drill.
inline constexpr LiveTime live_results_time = std::chrono::seconds(5);
// Between the server's call and the drill's start, so that every page has the call first.
inline constexpr LiveTime live_start_lead = std::chrono::milliseconds(300);

struct LiveVerse {
    std::string reference;  // as the bank keeps them: code page 437
    std::string first_word;
    friend bool operator==(const LiveVerse&, const LiveVerse&) = default;
};

enum class LiveOutcome { right, wrong, time_up };

// What a game tells of its player's answer in a drill.
struct LiveAnswer {
    int drill = 0;
    LiveOutcome outcome = LiveOutcome::time_up;
    float points = 0;  // the points shown when the answer was entered; 0 unless right
    friend bool operator==(const LiveAnswer&, const LiveAnswer&) = default;
};

struct LivePlayer {
    PlayerId id = 0;
    std::string name;  // as joined, UTF-8
    bool present = true;
    bool in_drill = false;  // takes part in the drill under way
    float total = 0;
    int right = 0;
    int drills_played = 0;
    std::optional<LiveAnswer> answer;  // in the drill under way or last shown
};

// One answer of the drill under way, in the order they came.
struct Answered {
    PlayerId id = 0;
    LiveAnswer answer;
    LiveTime at{};
};

enum class LivePhase { drill, results, paused, over };

struct LiveDrill {
    std::vector<LiveVerse> verses;  // one a drill
    int drill = 0;                  // the drill under way or last shown, 1-based
    LivePhase phase = LivePhase::results;
    LiveTime started{};  // the drill's start
    LiveTime until{};    // the phase's end: the drill's limit, or the results' end
    bool pause_asked = false;
    std::vector<LivePlayer> players;  // in joining order
    std::vector<Answered> answers;    // the drill's
    LiveTime ended{};                 // when it went over
};

int live_drills(const LiveDrill& live);

// A player joins: one who left with the same (non-empty) name takes their place again, total
// kept; else a new one. Either takes part from the next drill on. Gives the player.
LivePlayer& join_live(LiveDrill& live, PlayerId id, std::string_view name);
LivePlayer* live_player(LiveDrill& live, PlayerId id);
// A page gone: out of the drill under way, its total kept for the standings, shown as gone.
void leave_live(LiveDrill& live, PlayerId id);

// The next drill starts at `start` for every player present. False when there is none left.
bool begin_drill(LiveDrill& live, LiveTime start);
// Counts an answer of the drill under way; false (and nothing counted) for a second answer,
// an answer of another drill, or a player not in it. A right answer scores its points
// (0 to 101), anything else 0.
bool record_answer(LiveDrill& live, PlayerId id, const LiveAnswer& answer, LiveTime at);
// The drill under way is done: every player in it has answered, none is left, or its limit
// has passed.
bool drill_done(const LiveDrill& live, LiveTime now);
// Ends the drill under way: whoever has not answered timed out. Its results follow, and after
// them the next drill or, after the last, the end (end_live).
void end_drill(LiveDrill& live, LiveTime now);
bool last_drill(const LiveDrill& live);
// Ends the live drill now, the drill under way ended first.
void end_live(LiveDrill& live, LiveTime now);

// The countdown a drill would show `now`: 100 at its start, one less each interval, 0 last.
int live_countdown(const LiveDrill& live, LiveTime now);
// How many players of the drill under way have answered.
int answered_count(const LiveDrill& live);

struct Standing {
    int place = 0;  // equal totals share a place: 1, 2, 2, 4
    PlayerId id = 0;
    std::string name;
    float total = 0;
    int right = 0;
    bool present = true;
};
// Highest total first; equal totals in joining order.
std::vector<Standing> standings(const LiveDrill& live);
// The right answers of the drill under way or last shown, in the order they came.
std::vector<Answered> right_in_order(const LiveDrill& live);

// A record for the results of each player who played a drill, in the standings' order.
// `entered`: the ids whose totals entered the list.
std::vector<GameResult> live_results(const LiveDrill& live, std::time_t time,
                                     const std::vector<PlayerId>& entered);

}  // namespace quarn
