// The record a served game leaves of itself once it is over, for the teacher's results.
#pragma once

#include "data/results_file.hpp"
#include "game/game.hpp"

namespace quarn {

// The finished game as the results file keeps it: the mode under way, its final scores and
// drills answered right, the names typed at set-up in Unicode.
GameResult game_result(const Game& g, bool entered_list);

// Appends the finished game's record to the results, when the game is served to a class; a
// terminal game keeps no results. Called once the high-score step is over, ties included.
void record_result(const Game& g, bool entered_list);

}  // namespace quarn
