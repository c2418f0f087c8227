/*
 * Checks where the print functions put text on the screen of 25 rows and 40 columns, where they
 * leave the cursor and in which colours they write. The functions act directly on a Screen, so no
 * platform or keys are involved. The tests start from dotted(), where a dot is an untouched cell
 * and a blank is a written one. Rows and columns count from 1, and column 41 is the pending
 * position: the row is full, but the cursor has not yet moved down. Text goes to rows 1 to 24,
 * with row 25 outside scrolling.
 */
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace {

// The count must not be negative: the cast would turn it into a huge size and the string would
// throw.
std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// A screen in text mode, filled with dots so that every write shows.
Screen dotted() {
    Screen s;
    set_text_mode(s);
    // Filled after the mode is set, so that setting it cannot disturb the dots.
    for (Cell& c : s.cells) c = Cell{'.', 0x07};
    return s;
}

// One print call, with the cursor's start and end and the rows to compare. A case with an empty
// rows list checks the cursor alone.
struct PrintCase {
    const char* name;
    int row, col;
    std::string text;
    bool line;  // print_line rather than print_text
    int end_row, end_col;
    std::vector<std::pair<int, std::string>> rows;  // expected whole rows
};

TEST(Screen, PrintRules) {
    const std::string dots(40, '.');
    // An item that does not fit in the rest of its row moves down whole: from column 5 there are
    // 36 cells, so 39 blanks go to row 21 and row 20 keeps its dots. Only an item longer than a
    // row is split, as 51 blanks into 40 and 11. Tab stops are at columns 1, 9, 17 and so on; from
    // column 9 the tab writes eight blanks and the x stands in column 17.
    const std::vector<PrintCase> cases = {
        {"39 blanks from row 20 column 5 land on row 21",
         20,
         5,
         blanks(39),
         true,
         22,
         1,
         {{20, dots}, {21, blanks(39) + "."}, {22, dots}}},
        {"51 blanks fill a row and 11 cells of the next",
         16,
         1,
         blanks(51),
         true,
         18,
         1,
         {{16, blanks(40)}, {17, blanks(11) + std::string(29, '.')}, {18, dots}}},
        {"a 40-character line ends one row lower only",
         16,
         1,
         std::string(40, 'x'),
         true,
         17,
         1,
         {{16, std::string(40, 'x')}, {17, dots}}},
        {"a text runs on from column 40 to the next row",
         1,
         1,
         std::string(41, 'y'),
         false,
         2,
         2,
         {{1, std::string(40, 'y')}, {2, "y" + std::string(39, '.')}}},
        {"an item that fits exactly stays on its row",
         3,
         36,
         "abcde",
         false,
         3,
         41,
         {{3, std::string(35, '.') + "abcde"}}},
        {"an item one longer moves to the next row",
         3,
         37,
         "abcde",
         false,
         4,
         6,
         {{3, dots}, {4, "abcde" + std::string(35, '.')}}},
        {"an item from the pending position goes to the next row",
         3,
         41,
         "ab",
         false,
         4,
         3,
         {{3, dots}, {4, "ab" + std::string(38, '.')}}},
        {"an empty item prints nothing and does not move", 5, 41, "", false, 5, 41, {{5, dots}}},
        {"code 13 inside a text is a line end",
         2,
         3,
         "ab\rcd",
         false,
         3,
         3,
         {{2, "..ab" + std::string(36, '.')}, {3, "cd" + std::string(38, '.')}}},
        {"code 10 is a line end too", 2, 1, "a\nb", false, 3, 2, {{3, "b" + std::string(39, '.')}}},
        {"code 9 tabs to the next stop with at least one blank",
         1,
         9,
         "\tx",
         false,
         1,
         18,
         {{1, "........" + blanks(8) + "x" + std::string(23, '.')}}},
        {"code 11 homes the cursor", 7, 7, "\x0bZ", false, 1, 2, {{1, "Z" + std::string(39, '.')}}},
        {"codes 8 and 27 are shown as glyphs",
         1,
         1,
         "\b\x1b",
         false,
         1,
         3,
         {{1, "\b\x1b" + std::string(38, '.')}}},
        {"code 28 moves right, wrapping from column 40", 1, 40, "\x1c", false, 2, 1, {}},
        {"code 28 stays on row 24 at column 40", 24, 40, "\x1c", false, 24, 40, {}},
        {"code 29 moves left, wrapping to the row above",
         2,
         1,
         "\x1dQ",
         false,
         1,
         41,
         {{1, dots.substr(0, 39) + "Q"}}},
        {"code 29 stays at row 1 column 1", 1, 1, "\x1d", false, 1, 1, {}},
        {"codes 30 and 31 move up and down within rows 1-24",
         1,
         5,
         "\x1e\x1f\x1f",
         false,
         3,
         5,
         {}},
        {"code 31 stops at row 24", 24, 5, "\x1f", false, 24, 5, {}},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s = dotted();
        move_cursor(s, c.row, c.col);
        if (c.line)
            print_line(s, c.text);
        else
            print_text(s, c.text);
        EXPECT_EQ(s.row, c.end_row);
        EXPECT_EQ(s.col, c.end_col);
        for (const auto& [r, text] : c.rows) EXPECT_EQ(row_text(s, r), text) << "row " << r;
    }
}

TEST(Screen, ControlCodesThatActOnTheScreen) {
    Screen s = dotted();
    set_colors(s, 2, 1);
    move_cursor(s, 10, 10);
    print_text(s, "\x0c");  // code 12 blanks rows 1-24 in the current colours
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(s, r), blanks(40));
    EXPECT_EQ(s.at(24, 40).attr, attribute(2, 1));
    // Code 12 spares row 25, unlike clear_screen, which blanks it too.
    EXPECT_EQ(row_text(s, 25), std::string(40, '.'));
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 1);

    print_text(s, "\a\a");
    // Each code 7 counts as a beep and takes no cell, so the cursor stays in column 1.
    EXPECT_EQ(s.beeps, 2);
    EXPECT_EQ(s.col, 1);
}

TEST(Screen, LineEndOnRow24ScrollsRows1To24) {
    Screen s = dotted();
    print_at(s, 1, 1, 7, 0, "first");
    print_at(s, 2, 1, 7, 0, "second");
    set_colors(s, 7, 4);
    // Starting in column 3 leaves two dots before the text, which shows that the old row 24 moved
    // up as it was.
    move_cursor(s, 24, 3);
    print_line(s, "bottom");
    EXPECT_EQ(row_text(s, 1, 1, 6), "second");
    EXPECT_EQ(row_text(s, 23, 1, 8), "..bottom");
    EXPECT_EQ(row_text(s, 24), blanks(40));
    // The row that scrolls in takes the current colours, not those of the row it replaces.
    EXPECT_EQ(s.at(24, 1).attr, attribute(7, 4));
    EXPECT_EQ(row_text(s, 25), std::string(40, '.'));  // row 25 never scrolls
    EXPECT_EQ(s.row, 24);

    // A line end on row 25 scrolls as well and brings the cursor back to row 24, so "bottom" moves
    // from row 23 to 22.
    move_cursor(s, 25, 1);
    line_end(s);
    EXPECT_EQ(s.row, 24);
    EXPECT_EQ(row_text(s, 22, 1, 8), "..bottom");
}

TEST(Screen, Numbers) {
    struct Case {
        float value;
        const char* text;
    };
    // A number that is not negative has a blank in the place of the sign, so 50 and -50 take the
    // same width.
    for (const Case& c : std::vector<Case>{{0, " 0"},
                                           {7, " 7"},
                                           {100, " 100"},
                                           {-50, "-50"},
                                           {1010, " 1010"},
                                           {-500, "-500"},
                                           {32768, " 32768"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(c.value), c.text);
    }

    Screen s = dotted();
    // A blank follows the number as part of the item: " 700 " covers columns 22 to 26 and the dots
    // on both sides stay. The call also ends the line, which puts the cursor at the start of row
    // 9.
    number_at(s, 8, 22, 6, 3, 700);
    EXPECT_EQ(row_text(s, 8, 21, 27), ". 700 .");
    EXPECT_EQ(s.at(8, 23).attr, attribute(6, 3));
    EXPECT_EQ(s.row, 9);
    EXPECT_EQ(s.col, 1);
    number_at(s, 9, 30, 0, 3, -50);
    EXPECT_EQ(row_text(s, 9, 30, 34), "-50 .");
    // A five-cell number item fits from column 36, not from 37.
    number_at(s, 10, 36, 7, 0, 100);
    EXPECT_EQ(row_text(s, 10, 36, 40), " 100 ");
    number_at(s, 11, 37, 7, 0, 100);
    EXPECT_EQ(row_text(s, 11, 37, 40), "....");
    EXPECT_EQ(row_text(s, 12, 1, 6), " 100 .");
}

TEST(Screen, TabToColumn) {
    Screen s = dotted();
    set_colors(s, 3, 0);
    move_cursor(s, 5, 1);
    // Four blanks go to columns 1 to 4, in the current colours; the target cell itself is not
    // written.
    tab_to_column(s, 5);
    EXPECT_EQ(row_text(s, 5, 1, 5), "    .");
    EXPECT_EQ(s.col, 5);
    EXPECT_EQ(s.at(5, 1).attr, attribute(3, 0));

    move_cursor(s, 6, 25);
    tab_to_column(s, 20);  // past the target: a line end, then 19 blanks on the next row
    EXPECT_EQ(s.row, 7);
    EXPECT_EQ(s.col, 20);
    EXPECT_EQ(row_text(s, 6), std::string(40, '.'));
    EXPECT_EQ(row_text(s, 7, 1, 20), blanks(19) + ".");

    move_cursor(s, 8, 41);  // the pending position is past every target
    tab_to_column(s, 40);
    EXPECT_EQ(s.row, 9);
    EXPECT_EQ(s.col, 40);

    move_cursor(s, 10, 12);
    tab_to_column(s, 12);  // already there: nothing printed
    EXPECT_EQ(row_text(s, 10), std::string(40, '.'));
    // Column 45 wraps to 5. The cursor in column 12 is already past that, so a line end comes
    // first and the tab goes to column 5 of row 11.
    tab_to_column(s, 45);  // targets wrap round the row width
    EXPECT_EQ(s.row, 11);
    EXPECT_EQ(s.col, 5);
}

TEST(Screen, ModesClearAndAttributes) {
    // The foreground is in the low four bits, the background in the next three and blinking in the
    // top bit. Colour 20 is 16 for blinking plus 4 for red, which gives 0x84; background 9 is
    // reduced to 1, which gives 0x1F.
    EXPECT_EQ(attribute(7, 0), 0x07);
    EXPECT_EQ(attribute(1, 3), 0x31);
    EXPECT_EQ(attribute(20, 0), 0x84);  // blinking red
    EXPECT_EQ(attribute(15, 9), 0x1F);  // only the background mod 8 shows

    Screen s = dotted();
    set_colors(s, 3, 6);
    move_cursor(s, 9, 9);
    set_text_mode(s);  // already set: nothing happens
    EXPECT_EQ(s.at(1, 1).code, '.');
    EXPECT_EQ(s.row, 9);
    clear_screen(s);
    // Row 25 is included here, so the loop runs one row further than for code 12.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(s, r), blanks(40));
    EXPECT_EQ(s.at(25, 40).attr, attribute(3, 6));
    EXPECT_EQ(s.row, 1);
    EXPECT_EQ(s.col, 1);
}

}  // namespace
}  // namespace quarn
