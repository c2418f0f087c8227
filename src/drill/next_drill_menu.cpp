#include "drill/next_drill_menu.hpp"

namespace quarn {

MenuChoice next_drill_menu(Console& c) {
    Screen& s = c.screen;
    print_at(s, 21, 10, 7, 0, "press     for next drill");
    print_at(s, 22, 10, 7, 0, "press     to quit");
    print_at(s, 23, 10, 7, 0, "press     for new game");
    print_at(s, 21, 16, 15, 4, " C ");
    print_at(s, 22, 16, 15, 6, " Q ");
    print_at(s, 23, 16, 15, 2, " N ");
    set_colors(s, 7, 0);
    for (;;) {
        const Key key = to_upper(wait_any_key(c));
        if (key == char_key('C')) return MenuChoice::next_drill;
        if (key == char_key('Q')) return MenuChoice::quit;
        if (key == char_key('N')) return MenuChoice::new_game;
    }
}

}  // namespace quarn
