// Start-up: the 40-column mode and the title screen.
#include "console/frame.hpp"
#include "flow/steps.hpp"

namespace quarn {

Step title_screen(Game& g) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    set_text_mode(s);
    draw_frame(s, 4, 2, 18, 38, colour::cyan, colour::black);
    print_at(s, 6, 12, colour::light_green, colour::black, "QUENDRIX SOFTWARE");
    print_at(s, 9, 17, colour::light_cyan, colour::black, "PRESENTS");
    // The 33 characters fill columns 5 to 37, right up to the frame's side at column 38, so a
    // longer title would break it.
    print_at(s, 12, 5, colour::light_red, colour::black, "B I B L E   Q U A R N   D R I L L");
    print_at(s, 21, 9, colour::brown, colour::black, "PRESS ANY KEY TO CONTINUE");
    // The key's value is dropped, so Esc goes on too; no key means a live call.
    if (!key_or_live_call(g)) return Step::live_drill;
    return Step::load_and_instruct;
}

}  // namespace quarn
