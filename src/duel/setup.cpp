// The two-player set-up: names, buzzer keys, the Bibles-ready question and the drill screen,
// then the game's drills one after another.
#include "console/frame.hpp"
#include "console/line_entry.hpp"
#include "drill/ready_screen.hpp"
#include "duel/two_player.hpp"

namespace quarn {

// Each field lies one row and one column inside its frame's top left corner: the frame from row
// 10, column 17 to row 12, column 29 leaves row 11, columns 18 to 28, so eleven cells to type in.
// A moved frame needs its cursor position moved with it.
void enter_names(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 10, 17, 12, 29, colour::blue, colour::cyan);
    draw_frame(s, 14, 17, 16, 29, colour::blue, colour::cyan);
    print_at(s, 11, 7, colour::red, colour::black, "PLAYER 1");
    print_at(s, 15, 7, colour::red, colour::black, "PLAYER 2");
    move_cursor(s, 11, 18);
    set_colors(s, colour::black, colour::cyan);
    g.duel.names[0] = read_line(g.con, "");
    move_cursor(s, 15, 18);
    set_colors(s, colour::black, colour::cyan);
    g.duel.names[1] = read_line(g.con, "");
}

void show_key_assignment(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    constexpr int rows[] = {10, 14};
    constexpr const char* caps[] = {" A ", " L "};
    // Index 0 is player 1, on row 10 with A; index 1 is player 2, on row 14 with L.
    for (int i = 0; i < 2; ++i) {
        print_at(s, rows[i], 2, colour::magenta, colour::black,
                 display_name(g.duel.names[static_cast<std::size_t>(i)]));
        // The five blanks after PRESS fall on columns 22 to 26 and the key cap goes over columns
        // 23 to 25, so the sentence has to be printed before the cap or its blanks would wipe it.
        print_at(s, rows[i], 13, colour::cyan, colour::black, "YOU PRESS     TO ANSWER!");
        print_at(s, rows[i], 23, colour::red, colour::light_grey, caps[i]);
    }
    print_at(s, 18, 8, colour::brown, colour::black, "PRESS ANY KEY TO CONTINUE");
    wait_any_key(g.con);
}

void ask_bibles_ready(Game& g) {
    show_ready_screen(g.con, "BIBLES READY ?");
}

void draw_two_player_screen(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    print_at(s, 2, 10, colour::red, colour::black, "DRILL #");
    draw_frame(s, 4, 4, 8, 23, colour::blue, colour::cyan);
    draw_frame(s, 4, 27, 14, 38, colour::blue, colour::cyan);
    print_at(s, 2, 29, colour::red, colour::black, "SCOREBOARD");
    print_at(s, 5, 29, colour::light_red, colour::black, "POINTS");
    print_at(s, 8, 29, colour::light_magenta, colour::black, display_name(g.duel.names[0]));
    print_at(s, 11, 29, colour::light_magenta, colour::black, display_name(g.duel.names[1]));
    draw_frame(s, 10, 4, 14, 23, colour::blue, colour::cyan);
}

Step two_player_setup(Game& g) {
    // Reset first, so the classroom hears of the set-up without the last game's scores.
    g.duel.drill = 1;
    g.duel.scores = {0, 0};
    g.duel.right = {0, 0};
    // Set before the report: report_status fills in the duel's scores only when the player count
    // is 2, and the step that began this game set it to 0.
    g.players = 2;
    report_status(g, status_screens::set_up);
    enter_names(g);
    show_key_assignment(g);
    ask_bibles_ready(g);
    draw_two_player_screen(g);
    // The condition asks whether a step is held, not which one: an empty result goes round to the
    // next drill, and a held step ends the game's loop and is handed to the step loop.
    for (;;)
        if (const AfterDrill next = play_two_player_drill(g)) return *next;
}

}  // namespace quarn
