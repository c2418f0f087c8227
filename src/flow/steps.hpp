// The named steps of the game flow. Each step returns the next one; one loop runs them, so
// control hands on without a growing stack.
#pragma once

#include <filesystem>
#include <string>

#include "data/fatal_error.hpp"
#include "flow/game.hpp"

namespace quarn {

enum class Step {
    title,
    load_and_instruct,
    start_new_game,
    one_player_game,
    two_player_setup,
    check_high_score,
    ask_play_again,
    exit_sequence,
    end,
};

Step title_screen(Game& g);
Step load_and_instruct(Game& g);
Step start_new_game(Game& g);
Step play_one_player_game(Game& g);
Step two_player_setup(Game& g);
Step check_high_score(Game& g);
Step ask_play_again(Game& g);
Step exit_sequence(Game& g);

// The fatal report's line: it also names the playing folder, which the file's name alone
// does not tell.
std::string report_line(const FatalError& e, const std::filesystem::path& folder);

Step run_step(Game& g, Step step);
// Runs the steps from `first` until the program ends; gives the exit status.
// Throws ProgramEnd for the abnormal ends.
int run_game(Game& g, Step first = Step::title);

}  // namespace quarn
