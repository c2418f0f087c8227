// The end of the flow: the play-again question and the exit sequence, the only normal end.
#include <chrono>

#include "data/run_counter.hpp"
#include "flow/steps.hpp"

namespace quarn {

Step ask_play_again(Game& g) {
    print_at(g.con.screen, 22, 12, 2, 0, "PLAY AGAIN? Y OR N");
    for (;;) {
        const Key key = to_upper(wait_any_key(g.con));
        if (key == char_key('Y')) return Step::start_new_game;
        if (key == char_key('N')) return Step::exit_sequence;
    }
}

Step exit_sequence(Game& g) {
    save_run_counter(g.folder, g.run_counter);

    Screen& s = g.con.screen;
    set_colors(s, 7, 0);
    clear_screen(s);
    // The product name covers the greeting's exclamation mark.
    print_at(s, 19, 4, 7, 0, "I HOPE YOU ENJOYED                 !");
    print_at(s, 19, 23, 4, 0, "BIBLE QUARN DRILL");
    set_colors(s, 7, 0);

    // The terminal leaves this screen as soon as the program ends, so the closing line is held
    // for a second; a key ends the hold sooner.
    present(g.con);
    Platform& p = g.con.platform;
    const Instant until = p.now() + std::chrono::seconds(1);
    while (!poll_key(g.con) && p.now() < until) p.wait(until);
    return Step::end;
}

}  // namespace quarn
