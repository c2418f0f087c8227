// Steps whose screens are not built yet: each ends the program cleanly.
#include "flow/steps.hpp"

namespace quarn {

Step load_and_instruct(Game&) { return Step::end; }

Step start_new_game(Game&) { return Step::end; }

Step play_one_player_game(Game&) { return Step::end; }

Step two_player_setup(Game&) { return Step::end; }

Step ask_play_again(Game&) { return Step::end; }

Step exit_sequence(Game&) { return Step::end; }

}  // namespace quarn
