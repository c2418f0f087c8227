// The step loop of the game flow and the steps of its own screens. Each step returns the next
// one; one loop runs them, so control hands on without a growing stack.
#pragma once

#include "game/game.hpp"
#include "game/step.hpp"

namespace quarn {

// The steps of this folder's screens; the game modes declare their own.
Step title_screen(Game& g);
Step load_and_instruct(Game& g);
Step start_new_game(Game& g);
Step ask_play_again(Game& g);
Step exit_sequence(Game& g);

Step run_step(Game& g, Step step);
// Runs the steps from `first` until the program ends; gives the exit status.
// Throws ProgramEnd for the abnormal ends.
int run_game(Game& g, Step first = Step::title);

}  // namespace quarn
