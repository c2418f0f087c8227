/*
 * Puts up the choice between two drills and does not return before a valid key.
 */
#include "drill/next_drill_menu.hpp"

namespace quarn {

MenuChoice next_drill_menu(Console& c) {
    Screen& s = c.screen;
    print_at(s, 21, 10, colour::light_grey, colour::black, "press     for next drill");
    print_at(s, 22, 10, colour::light_grey, colour::black, "press     to quit");
    print_at(s, 23, 10, colour::light_grey, colour::black, "press     for new game");
    // The key labels go on after the text, into the gap it leaves at columns 15 to 19.
    print_at(s, 21, 16, colour::white, colour::red, " C ");
    print_at(s, 22, 16, colour::white, colour::brown, " Q ");
    print_at(s, 23, 16, colour::white, colour::green, " N ");
    set_colors(s, colour::light_grey, colour::black);
    for (;;) {
        const Key key = to_upper(wait_any_key(c));
        if (key == char_key('C')) return MenuChoice::next_drill;
        if (key == char_key('Q')) return MenuChoice::quit;
        if (key == char_key('N')) return MenuChoice::new_game;
    }
}

void clear_next_drill_menu(Screen& s) {
    // Counting from 20 is deliberate: passing 21 to 23 would leave the menu's first line standing.
    for (int row = 20; row <= 22; ++row)
        print_at(s, row, 5, colour::light_grey, colour::black, blanks(39));
}

}  // namespace quarn
