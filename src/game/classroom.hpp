// What a game served to a class has beyond a terminal game: the name its player joined with,
// and the server it tells where it is. A terminal game has none of it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/key.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "live/live_calls.hpp"

namespace quarn {

struct Game;

// Where a player is, for the teacher's page. `screen` is one of the names in
// `status_screens` below; `drill` is 1-10 while a game runs, else 0.
struct PlayerStatus {
    std::string_view screen;
    int players = 0;  // 0 until the player count is chosen, then 1 or 2
    int drill = 0;
    std::array<float, 2> scores{};  // the second is 0 in a one-player game
};

namespace status_screens {
inline constexpr std::string_view title = "title";
inline constexpr std::string_view instructions = "instructions";
inline constexpr std::string_view players = "players";
inline constexpr std::string_view set_up = "set-up";
inline constexpr std::string_view drill = "drill";
inline constexpr std::string_view final_score = "final score";
inline constexpr std::string_view high_score = "high score";
inline constexpr std::string_view play_again = "play again";
inline constexpr std::string_view leaving = "leaving";
inline constexpr std::string_view live_drill = "live drill";
}  // namespace status_screens

// Where a served game keeps its run counter, list and results when its server keeps them in a
// store that several servers share, rather than in the playing folder: asked of the server, each
// call waits for its answer and fails as a data file's operation fails (FatalError). Empty in a
// folder's game.
struct ClassStore {
    std::function<float()> claim;                   // the next run-counter value
    std::function<int(HighScoreTable&)> load_list;  // positions 1 to n; gives n
    // Enters the entry as the game enters its own; gives its place (past 11: where it would
    // stand) and the list after it, positions 1 to n.
    std::function<int(const HighScoreEntry&, HighScoreTable&, int&)> enter;
    std::function<void(const GameResult&)> record;
    explicit operator bool() const { return static_cast<bool>(claim); }
};

struct Classroom {
    std::string joining_name;  // UTF-8, as the page gave it (at most 20 characters)
    // Told each change of screen, drill or score; may be empty.
    std::function<void(const PlayerStatus&)> report;
    // The live drill, which the server runs for the whole class: its oldest call not yet
    // taken (null when none waits), taking it, and this player's answers told back. Empty
    // where no server runs one.
    std::function<const LiveCall*()> next_call;
    std::function<void()> take_call;
    std::function<void(const LiveAnswer&)> answer;
    ClassStore store;
};

// The store of a served game whose server keeps one; null otherwise.
const ClassStore* class_store(const Game& g);

// Tells the game's classroom, if it has one, where the game is now: `screen`, with the drill
// and scores of the mode being played.
void report_status(const Game& g, std::string_view screen);

// The server's oldest call for the live drill, if one waits; null without a classroom.
const LiveCall* live_call(const Game& g);
void take_live_call(const Game& g);
// A key of a screen that a live drill may call the player away from (the title, the
// instructions, the player count): none when the live drill calls first. A call for a drill
// that has already begun is stale (the game was elsewhere when it came) and is dropped.
std::optional<Key> key_or_live_call(Game& g);

}  // namespace quarn
