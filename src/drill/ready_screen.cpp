/*
 * Returns only after a key, so the caller starts the first drill when the players are ready. Its
 * screen is left standing for the caller to replace.
 */
#include "drill/ready_screen.hpp"

#include "console/frame.hpp"

namespace quarn {

void show_ready_screen(Console& c, std::string_view bibles_ready) {
    Screen& s = c.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 8, 10, 14, 29, colour::blue, colour::cyan);
    print_at(s, 10, 13, colour::black, colour::cyan, "DO YOU HAVE YOUR");
    print_at(s, 12, 15, colour::black, colour::cyan, bibles_ready);
    print_at(s, 17, 8, colour::green, colour::black, "PRESS ANY KEY FOR DRILL #1");
    wait_any_key(c);
}

}  // namespace quarn
