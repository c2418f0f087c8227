// Every game starts here: the verse choice is reset and reseeded, then the player count.
#include "console/frame.hpp"
#include "data/run_counter.hpp"
#include "flow/steps.hpp"
#include "verses/random_generator.hpp"

namespace quarn {

Step start_new_game(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    set_text_mode(s);
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);

    // In this order: the reseed must not see the last game's ids.
    g.used.clear();
    if (g.classroom && g.saving) {
        // A served game counts itself in the folder at once, so that games starting together
        // from one server, or from several, each seed with a value of their own.
        const ClassStore* store = class_store(g);
        g.run_counter = store ? store->claim() : claim_run_counter(g.folder, &g.cancel);
        g.rng.reseed(static_cast<double>(g.run_counter));
    } else {
        advance_run_counter(g.run_counter, g.rng);
    }
    ++g.games_started;

    // The question stands in the frame's colours.
    draw_frame(s, 9, 4, 11, 36, colour::blue, colour::cyan);
    move_cursor(s, 10, 8);
    print_line(s, "HOW MANY PLAYERS, 1 OR 2 ?");

    for (;;) {
        const std::optional<Key> call = key_or_live_call(g);
        if (!call) return Step::live_drill;
        const Key key = *call;
        if (key == char_key('1')) return Step::one_player_game;
        if (key == char_key('2')) return Step::two_player_setup;
        if (key == keys::esc) return Step::exit_sequence;
    }
}

}  // namespace quarn
