// The named steps of the game flow: each step returns the next one, and the step loop runs them.
#pragma once

namespace quarn {

enum class Step {
    title,
    load_and_instruct,
    start_new_game,
    one_player_game,
    live_drill,
    two_player_setup,
    check_high_score,
    ask_play_again,
    exit_sequence,
    end,
};

}  // namespace quarn
