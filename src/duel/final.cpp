// The end of a two-player game: the game-over banner, both final scores, and the winner handed
// to the high-score check.
#include "console/frame.hpp"
#include "drill/next_drill_menu.hpp"
#include "duel/two_player.hpp"
#include "game/game_result.hpp"

namespace quarn {

Step show_two_player_final(Game& g) {
    Screen& s = g.con.screen;
    const TwoPlayerGame& d = g.duel;
    report_status(g, status_screens::final_score);
    clear_next_drill_menu(s);
    print_at(s, 20, 13, colour::red, colour::light_grey, " QUARN DRILL IS OVER ");
    print_at(s, 22, 7, colour::blue, colour::light_grey, " PRESS ANY KEY FOR FINAL SCORES ");
    wait_any_key(g.con);

    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 5, 10, 14, 30, colour::blue, colour::cyan);
    print_at(s, 7, 16, colour::blue, colour::cyan, "FINAL SCORE");
    print_at(s, 9, 14, colour::black, colour::cyan, display_name(d.names[0]));
    number_at(s, 9, 24, colour::red, colour::cyan, d.scores[0]);
    print_at(s, 11, 14, colour::black, colour::cyan, display_name(d.names[1]));
    number_at(s, 11, 24, colour::red, colour::cyan, d.scores[1]);

    // A tie has no winner: handing either player (or an earlier game's candidate) to the
    // check would store an entry nobody earned, so the check is passed over.
    if (d.scores[0] == d.scores[1]) {
        g.candidate = Candidate{};
        record_result(g, false);
        return Step::ask_play_again;
    }
    const std::size_t winner = d.scores[0] > d.scores[1] ? 0 : 1;
    g.candidate = Candidate{true, d.scores[winner], d.names[winner]};
    return Step::check_high_score;
}

}  // namespace quarn
