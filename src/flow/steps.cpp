#include "flow/steps.hpp"

namespace quarn {

Step run_step(Game& g, Step step) {
    switch (step) {
        case Step::title: return title_screen(g);
        case Step::load_and_instruct: return load_and_instruct(g);
        case Step::start_new_game: return start_new_game(g);
        case Step::one_player_game: return play_one_player_game(g);
        case Step::two_player_setup: return two_player_setup(g);
        case Step::check_high_score: return check_high_score(g);
        case Step::ask_play_again: return ask_play_again(g);
        case Step::exit_sequence: return exit_sequence(g);
        case Step::end: break;
    }
    return Step::end;
}

int run_game(Game& g, Step first) {
    for (Step step = first; step != Step::end;) step = run_step(g, step);
    return 0;
}

}  // namespace quarn
