// The end of the flow: the play-again question and the exit sequence, the only normal end.
#include <chrono>

#include "data/run_counter.hpp"
#include "flow/steps.hpp"

namespace quarn {

Step ask_play_again(Game& g) {
    print_at(g.con.screen, 22, 12, colour::green, colour::black, "PLAY AGAIN? Y OR N");
    for (;;) {
        const Key key = to_upper(wait_any_key(g.con));
        if (key == char_key('Y')) return Step::start_new_game;
        if (key == char_key('N')) return Step::exit_sequence;
    }
}

Step exit_sequence(Game& g) {
    // A served run's games counted themselves as they started.
    if (!g.classroom && g.saving)
        save_run_counter(g.folder, g.games_started, &g.cancel, g.run_counter);

    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    // The product name covers the greeting's exclamation mark.
    print_at(s, 19, 4, colour::light_grey, colour::black, "I HOPE YOU ENJOYED                 !");
    print_at(s, 19, 23, colour::red, colour::black, "BIBLE QUARN DRILL");
    set_colors(s, colour::light_grey, colour::black);

    // The terminal leaves this screen as soon as the program ends, so the closing line is held
    // for a second; a key ends the hold sooner.
    present(g.con);
    pause(g.con, std::chrono::seconds(1), KeyInPause::ends_it);
    return Step::end;
}

}  // namespace quarn
