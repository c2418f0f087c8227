// The second half of start-up: the data files every game needs, then the instructions page.
#include "console/frame.hpp"
#include "data/run_counter.hpp"
#include "data/verse_bank.hpp"
#include "flow/steps.hpp"

namespace quarn {

namespace {

struct Line {
    int row;
    const char* text;
};

// Some lines end in a blank and two hold a double blank: they stand as written.
constexpr Line instructions[] = {
    {2, "BIBLE QUARN DRILL is based on the "},   {3, "Sunday School activity that tests "},
    {4, "your ability to find verses in the"},   {5, "Bible as fast as you can!"},
    {7, "BIBLE QUARN DRILL can be played by"},   {8, "1 or 2 players.  Points are awarded"},
    {9, "for how fast you use your Bible to"},   {10, "find selected verses. Once you find"},
    {11, "the verse, enter in the first word "}, {12, "to receive points!"},
    {14, "This game is easy to play. You will"}, {15, "need your Bible.  Verses and words"},
    {16, "used are from the New International"}, {17, "Version Bible."},
    {19, "BIBLE QUARN DRILL is a fun way to"},   {20, "learn more about the Bible!"},
};

}  // namespace

Step load_and_instruct(Game& g) {
    g.run_counter = load_run_counter(g.folder);
    g.bank = load_verse_bank(g.folder);

    Screen& s = g.con.screen;
    set_colors(s, 7, 0);
    clear_screen(s);
    draw_frame(s, 1, 3, 21, 38, 1, 3);
    move_cursor(s, 2, 5);
    set_colors(s, 0, 3);
    for (const Line& line : instructions) print_at(s, line.row, 5, 0, 3, line.text);
    print_at(s, 23, 9, 7, 1, " PRESS ANY KEY TO CONTINUE ");

    if (to_upper(wait_any_key(g.con)) == esc_text) return Step::exit_sequence;
    return Step::start_new_game;
}

}  // namespace quarn
