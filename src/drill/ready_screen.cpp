#include "drill/ready_screen.hpp"

#include "console/frame.hpp"

namespace quarn {

void show_ready_screen(Console& c, std::string_view bibles_ready) {
    Screen& s = c.screen;
    set_colors(s, 7, 0);
    clear_screen(s);
    draw_frame(s, 8, 10, 14, 29, 1, 3);
    print_at(s, 10, 13, 0, 3, "DO YOU HAVE YOUR");
    print_at(s, 12, 15, 0, 3, bibles_ready);
    print_at(s, 17, 8, 2, 0, "PRESS ANY KEY FOR DRILL #1");
    wait_any_key(c);
}

}  // namespace quarn
