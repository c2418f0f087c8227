// What a finished game does with its score: the qualification test, the entry of a new high
// score and the sorted list.
#pragma once

#include "data/high_score_file.hpp"
#include "game/game.hpp"
#include "game/step.hpp"

namespace quarn {

// The step after a finished game: a qualifying score is entered, then the list.
Step check_high_score(Game& g);

// Congratulate, take the missing texts, append the entry, then the list.
Step enter_one_player_high_score(Game& g);
Step enter_two_player_high_score(Game& g);
// Reload, sort, show and rewrite the list; the play-again question follows below it. `added`,
// the entry this game has just appended: when the list shown does not hold it, the player is
// told beside the screen where it stands.
Step show_high_score_list(Game& g, const HighScoreEntry* added = nullptr);

// 1st, 2nd, 3rd, 4th, 11th, 21st, ...
std::string ordinal(int n);

}  // namespace quarn
