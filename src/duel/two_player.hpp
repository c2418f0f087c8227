// The two-player game: names and buzzer keys, the buzzer phase of each drill, the claiming
// player's answer and its score, and the final scores that hand the winner to the high-score
// check. Players are numbered 1 and 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/tick_timer.hpp"
#include "game/game.hpp"
#include "game/step.hpp"

namespace quarn {

using TwoPlayerGame = Game::TwoPlayerGame;

// Where a finished drill hands control: no step means the next drill of this game.
using AfterDrill = std::optional<Step>;

// The step: the set-up screens, then the ten drills and the final scores.
Step two_player_setup(Game& g);

// Set-up screens; two_player_setup runs them and then the ten drills.
void enter_names(Game& g);
void show_key_assignment(Game& g);
void ask_bibles_ready(Game& g);
void draw_two_player_screen(Game& g);

// The buzzer phase: clears the last drill, shows a fresh verse and waits for A or L.
AfterDrill play_two_player_drill(Game& g);
// The tick of both phases: shows the points, then lowers them; at -1 the time is up. Both
// players' countdowns look the same; only the outcome tells them apart.
TickResult points_tick(Game& g);
AfterDrill nobody_buzzed(Game& g);
// After the menu's C: the next drill number, and the drill's verse counted as used.
void finish_two_player_drill(Game& g);

// The claiming player's answer and its outcome.
AfterDrill answer_phase(Game& g, int player);
AfterDrill judge_two_player_answer(Game& g, int player, std::string_view answer);
AfterDrill award_correct(Game& g, int player);
AfterDrill penalise_incorrect(Game& g, int player);
AfterDrill penalise_timeout(Game& g, int player);

// The game-over banner and both scores; hands a winner to the high-score check.
Step show_two_player_final(Game& g);

}  // namespace quarn
