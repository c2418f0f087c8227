/*
 * Checks a frame's exact cells, its colours and where it leaves the cursor. The right edge is
 * drawn two columns beyond the column passed in, so a caller may pass 38 at most on a 40-column
 * row.
 */
#include "console/frame.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

std::string line(char l, char fill, char r, int n) {
    return std::string(1, l) + std::string(static_cast<std::size_t>(n), fill) + r;
}

TEST(Frame, CoversLeftToRightPlusTwoAndBlanksItsInside) {
    Screen s;
    set_text_mode(s);
    // Dots everywhere show which cells the frame touches: those inside turn blank, those outside
    // stay.
    for (Cell& c : s.cells) c = Cell{'.', 0x07};
    draw_frame(s, 9, 4, 11, 36, 1, 3);
    // Columns 4 to 38 are 35 cells: two corners and 33 of fill.
    EXPECT_EQ(row_text(s, 9, 4, 38), line('\xC9', '\xCD', '\xBB', 33));
    EXPECT_EQ(row_text(s, 10, 4, 38), line('\xBA', ' ', '\xBA', 33));
    EXPECT_EQ(row_text(s, 11, 4, 38), line('\xC8', '\xCD', '\xBC', 33));
    EXPECT_EQ(row_text(s, 10, 39, 40), "..");
    EXPECT_EQ(row_text(s, 10, 1, 3), "...");
    EXPECT_EQ(s.at(10, 20).attr, attribute(1, 3));
    EXPECT_EQ(s.row, 12);
    EXPECT_EQ(s.col, 1);
    // Later text without set_colors comes out in the frame's colours.
    print_text(s, "x");
    EXPECT_EQ(s.at(12, 1).attr, attribute(1, 3));
}

TEST(Frame, WidestFrameEndsInColumn40AndAdvancesOneRow) {
    Screen s;
    set_text_mode(s);
    print_at(s, 10, 5, 7, 0, "old text inside");
    draw_frame(s, 4, 2, 18, 38, 3, 0);
    EXPECT_EQ(row_text(s, 4, 2, 40), line('\xC9', '\xCD', '\xBB', 37));
    for (int r = 5; r <= 17; ++r) EXPECT_EQ(row_text(s, r, 2, 40), line('\xBA', ' ', '\xBA', 37));
    EXPECT_EQ(row_text(s, 18, 2, 40), line('\xC8', '\xCD', '\xBC', 37));
    EXPECT_EQ(row_text(s, 19), std::string(40, ' '));
    // The last corner fills column 40, yet the cursor moves down just one row, from 18 to 19, with
    // no extra line from wrapping.
    EXPECT_EQ(s.row, 19);
}

}  // namespace
}  // namespace quarn
