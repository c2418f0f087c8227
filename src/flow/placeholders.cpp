// Steps whose games are not built yet: each shows a plain screen and, on any key, goes back to
// the player-count question (as a new game), or ends the program cleanly.
#include "flow/steps.hpp"

namespace quarn {

Step two_player_setup(Game& g) {
    set_colors(g.con.screen, 7, 0);
    clear_screen(g.con.screen);
    print_at(g.con.screen, 10, 3, 7, 0, "THE TWO-PLAYER GAME IS NOT READY");
    wait_any_key(g.con);
    return Step::start_new_game;
}

}  // namespace quarn
