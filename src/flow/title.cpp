// Start-up: the 40-column mode and the title screen.
#include "console/frame.hpp"
#include "flow/steps.hpp"

namespace quarn {

Step title_screen(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, 7, 0);
    clear_screen(s);
    set_text_mode(s);
    draw_frame(s, 4, 2, 18, 38, 3, 0);
    print_at(s, 6, 12, 10, 0, "QUENDRIX SOFTWARE");
    print_at(s, 9, 17, 11, 0, "PRESENTS");
    print_at(s, 12, 5, 12, 0, "B I B L E   Q U A R N   D R I L L");
    print_at(s, 21, 9, 6, 0, "PRESS ANY KEY TO CONTINUE");
    wait_any_key(g.con);
    return Step::load_and_instruct;
}

}  // namespace quarn
