// Frames are three kinds of whole printed lines, so the print rules apply to them.
#include "console/frame.hpp"

#include <string>

namespace quarn {

void draw_frame(Screen& s, int top, int left, int bottom, int right, int fg, int bg) {
    const std::size_t n = static_cast<std::size_t>(right - left + 1);
    const std::string top_line = '\xC9' + std::string(n, '\xCD') + '\xBB';
    const std::string middle_line = '\xBA' + std::string(n, ' ') + '\xBA';
    const std::string bottom_line = '\xC8' + std::string(n, '\xCD') + '\xBC';
    move_cursor(s, top, left);
    set_colors(s, fg, bg);
    print_line(s, top_line);
    for (int r = top + 1; r <= bottom - 1; ++r) {
        move_cursor(s, r, left);
        print_line(s, middle_line);
    }
    move_cursor(s, bottom, left);
    print_line(s, bottom_line);
}

}  // namespace quarn
