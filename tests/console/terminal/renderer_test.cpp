/*
 * Checks the exact bytes TerminalRenderer sends for a Screen: redraw for all of it, present for
 * what differs from the screen before, and leave for giving the terminal back. The renderer
 * remembers the last screen, the terminal's size, the pen, the cursor's place and its shape, so
 * the bytes of a call depend on the calls before it. Tests therefore redraw first, to fix the size
 * and a known state, and then look at what the next call sends. Below 24 rows or 40 columns a
 * notice takes the place of the screen.
 */
#include "console/terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "console/palette.hpp"

namespace quarn {
namespace {

// A terminal whose strings read as words, so that the bytes expected below read as what the
// terminal is told: <y,x> moves the cursor (from 0), <0> resets the pen, <f N>/<b N> set the
// colours, <op> gives the terminal's own colours back.
TerminalCaps word_caps() {
    TerminalCaps caps;
    // The parameters are in terminfo form, where %p1%d prints the first one in decimal, so moving
    // to 2 and 6 gives "<2,6>".
    caps.cup = "<%p1%d,%p2%d>";
    caps.sgr0 = "<0>";
    caps.op = "<op>";
    caps.setaf = "<f%p1%d>";
    caps.setab = "<b%p1%d>";
    caps.bold = "<bold>";
    caps.blink = "<blink>";
    caps.underline = "<ul>";
    caps.reverse = "<rev>";
    caps.shape = "<shape%p1%d>";
    caps.reset_shape = "<se>";
    caps.can_hide_cursor = true;
    caps.colours = 16;
    return caps;
}

// Packs the colours as the screen's cells hold them: blinking red on blue is 0x80, 0x04 and 0x10
// together, or 0x94.
std::uint8_t attr(int fg, int bg) {
    return static_cast<std::uint8_t>((fg & 0x0F) | ((fg & colour::blink) ? 0x80 : 0) |
                                     ((bg & 7) << 4));
}

struct Put {
    int row, col;
    char ch;
    std::uint8_t attr = 0x07;
};

// Cells that are not listed keep the Screen's defaults, so a comparison with Screen{} differs only
// in the listed ones.
Screen screen_with(std::initializer_list<Put> puts) {
    Screen s;
    for (const Put& p : puts) s.at(p.row, p.col) = Cell{static_cast<std::uint8_t>(p.ch), p.attr};
    return s;
}

// Every cursor move in the bytes, as "y,x" words.
std::string moves(const std::string& bytes) {
    // The comma between two numbers is what tells a move from a colour word such as <f7>.
    static const std::regex cup("<(\\d+),(\\d+)>");
    std::string out;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), cup);
         it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : " ") + (*it)[1].str() + "," + (*it)[2].str();
    return out;
}

// A screen drawn whole on a terminal, then the next screen presented: the bytes of each.
struct Case {
    const char* name;
    // Changes a copy of word_caps() before the renderer is built, so a case states only how its
    // terminal differs.
    std::function<void(TerminalCaps&)> caps;
    TermSize size{25, 40};
    Screen first;
    Screen next;
    std::string present;  // the bytes the next screen is sent as
};

TEST(TerminalRenderer, ChangesAreSentAsTheFewestBytes) {
    const std::uint8_t grey = attr(colour::light_grey, colour::black);
    const std::uint8_t yellow = attr(colour::yellow, colour::blue);
    const std::uint8_t brown = attr(colour::brown, colour::blue);
    // Has the cells of an empty Screen, so that only the cursor can cause bytes.
    Screen cursor_at_5_10;
    cursor_at_5_10.row = 5;
    cursor_at_5_10.col = 10;
    cursor_at_5_10.cursor = CursorShape::underline;
    Screen block_cursor = cursor_at_5_10;
    block_cursor.cursor = CursorShape::block;
    const auto none = [](TerminalCaps&) {};
    const auto eight = [](TerminalCaps& c) { c.colours = 8; };
    // Empty colour strings are enough to turn colours off, although the number of colours stays at
    // 16.
    const auto mono = [](TerminalCaps& c) { c.setaf.clear(), c.setab.clear(); };
    // Blink, bold and underline are ended by a reset, which also drops the colours, so <0> is
    // followed by both of them again. Without such a change only the differing colour is sent.
    // Margins are half of the spare space: on 31 by 50 they are 3 and 5, so cell 1,1 is at <3,5>
    // and cell 25,40 at <27,44>. On 30 by 60 they are 2 and 10, which parks the cursor at <26,49>.
    const Case cases[] = {
        {"nothing changed, nothing sent", none, {25, 40}, {}, {}, ""},
        {"a cell in the pen of the last cell drawn",
         none,
         {25, 40},
         {},
         screen_with({{3, 7, 'A', grey}}),
         "<2,6>A"},
        {"neighbours need no second move",
         none,
         {25, 40},
         {},
         screen_with({{3, 7, 'A', grey}, {3, 8, 'B', grey}}),
         "<2,6>AB"},
        {"only the colour that changes is set",
         none,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::red, colour::black)},
                      {1, 2, 'B', attr(colour::red, colour::blue)}}),
         "<0,0><f1>A<b4>B"},
        {"bright colours are the upper eight",
         none,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::light_red, colour::black)}}),
         "<0,0><f9>A"},
        {"a change of modes starts from a reset",
         none,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::blink + colour::red, colour::blue)},
                      {1, 2, 'B', attr(colour::red, colour::blue)}}),
         "<0,0><0><blink><f1><b4>A<0><f1><b4>B"},
        {"blinking is underlined where the terminal cannot blink",
         [](TerminalCaps& c) { c.blink.clear(); },
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::blink + colour::red, colour::black)}}),
         "<0,0><0><ul><f1><b0>A"},
        {"with 8 colours the bright ones are bold",
         eight,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', yellow}, {1, 2, 'B', brown}, {1, 3, 'C', yellow}}),
         "<0,0><0><bold><f3><b4>A<0><f3><b4>B<0><bold><f3><b4>C"},
        {"without colours, a coloured background is reversed",
         mono,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::black, colour::light_grey)}}),
         "<0,0><0><rev>A"},
        {"without colours, a glyph in its background colour is a blank",
         mono,
         {25, 40},
         {},
         screen_with({{1, 1, 'A', attr(colour::blue, colour::blue)}}),
         "<0,0><0><rev> "},
        {"a centred screen's margins",
         none,
         {31, 50},
         {},
         screen_with({{1, 1, 'A', grey}, {25, 40, 'Z', grey}}),
         "<3,5>A<27,44>Z"},
        {"row 25 is not drawn on a terminal of 24 rows",
         none,
         {24, 40},
         {},
         screen_with({{24, 1, 'A', grey}, {25, 1, 'Z', grey}}),
         "<23,0>A"},
        {"the last cell is left alone where writing it would scroll",
         [](TerminalCaps& c) { c.lower_right_scrolls = true; },
         {25, 40},
         {},
         screen_with({{25, 39, 'Y', grey}, {25, 40, 'Z', grey}}),
         "<24,38>Y"},
        {"the last column leaves the cursor's place unknown",
         none,
         {25, 40},
         {},
         screen_with({{2, 40, 'A', grey}, {3, 1, 'B', grey}}),
         "<1,39>A<2,0>B"},
        {"the cursor parks in the area's last cell where it cannot hide",
         [](TerminalCaps& c) { c.can_hide_cursor = false; },
         {30, 60},
         {},
         screen_with({{1, 1, 'A', grey}}),
         "<2,10>A<26,49>"},
        {"the parked cursor on a terminal of 24 rows is on row 24",
         [](TerminalCaps& c) { c.can_hide_cursor = false; },
         {24, 40},
         {},
         screen_with({{1, 1, 'A', grey}}),
         "<0,0>A<23,39>"},
        {"a shown cursor stands at the screen's cursor with its shape",
         none,
         {25, 40},
         {},
         cursor_at_5_10,
         "<4,9><shape3>"},
        {"the block cursor", none, {25, 40}, {}, block_cursor, "<4,9><shape1>"},
        {"the shape is set once", none, {25, 40}, cursor_at_5_10, cursor_at_5_10, ""},
        {"a cursor hidden keeps its shape for the next time (curses hides it)",
         none,
         {25, 40},
         cursor_at_5_10,
         {},
         ""},
        {"nothing is drawn behind the notice",
         none,
         {20, 30},
         {},
         screen_with({{1, 1, 'A', grey}}),
         ""},
        {"behind the notice no cursor shows", none, {20, 30}, {}, cursor_at_5_10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalCaps caps = word_caps();
        c.caps(caps);
        TerminalRenderer r(caps, ascii_glyphs());
        // The bytes are not looked at here. The call leaves the pen at the last cell's light grey
        // on black, which is why a grey cell afterwards needs only a move and its glyph.
        r.redraw(c.first, c.size);
        EXPECT_EQ(r.present(c.next), c.present);
    }
}

TEST(TerminalRenderer, TheWholeScreenAfterAClearStartsFromAnUnknownPen) {
    TerminalRenderer r(word_caps(), ascii_glyphs());
    const std::uint8_t red = attr(colour::red, colour::black);
    r.redraw(screen_with({{1, 1, 'A', red}}), {25, 40});
    // The terminal was cleared behind the renderer's back: the pen and the place are set again.
    const std::string again = r.redraw({25, 40});
    // The first 17 characters are the move, the reset, both colours and the glyph. The next cell
    // is a grey blank on the same black, so it sets the foreground alone.
    EXPECT_EQ(again.substr(0, 17), "<0,0><0><f1><b0>A");
    EXPECT_EQ(again.substr(17, 5), "<f7> ");
    // Default pen, then a clear: the first cell sets every colour once more.
    r.default_pen();
    EXPECT_EQ(r.present(screen_with({{1, 1, 'B', red}})), "<0,0><0><f1><b0>B");
}

TEST(TerminalRenderer, TheWholeScreenIsCentredRowByRow) {
    struct Size {
        const char* name;
        TermSize size;
        std::string moves;
    };
    // Builds the expected moves, one per row: n rows from top, each starting in column left. A
    // second move within a row would make the strings differ.
    auto rows = [](int top, int n, int left) {
        std::string out;
        for (int y = top; y < top + n; ++y)
            out += (out.empty() ? "" : " ") + std::to_string(y) + "," + std::to_string(left);
        return out;
    };
    // On 28 by 43 there are three spare rows and three spare columns; half of three rounds down to
    // 1 on both sides.
    const Size sizes[] = {
        {"exact fit", {25, 40}, rows(0, 25, 0)},
        {"24 rows: row 25 left out", {24, 40}, rows(0, 24, 0)},
        {"odd margins round down", {28, 43}, rows(1, 25, 1)},
        {"wide and tall", {35, 90}, rows(5, 25, 25)},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.name);
        TerminalRenderer r(word_caps(), ascii_glyphs());
        const std::string bytes = r.redraw(Screen{}, s.size);
        EXPECT_TRUE(r.fits());
        EXPECT_EQ(moves(bytes), s.moves);
    }
}

TEST(TerminalRenderer, TooSmallATerminalShowsTheNoticeCentred) {
    struct Notice {
        const char* name;
        std::function<void(TerminalCaps&)> caps;
        TermSize size;
        std::string bytes;
    };
    const auto none = [](TerminalCaps&) {};
    // The notice has 33 characters on one line, or 19 and 13 on two. On 23 by 40 it starts at row
    // (23 - 1) / 2 = 11 and column (40 - 33) / 2 = 3. On 20 by 30 the lines start at row 9, in
    // columns 5 and 8. A line wider than the terminal starts in column 0 and is cut, and a
    // terminal of one row gets the first line only.
    const Notice notices[] = {
        {"one line where it fits", none, {23, 40}, "<11,3>Terminal too small: needs 40 x 24"},
        {"two lines where it does not",
         none,
         {20, 30},
         "<9,5>Terminal too small:<10,8>needs 40 x 24"},
        {"39 columns are too few", none, {25, 39}, "<12,3>Terminal too small: needs 40 x 24"},
        {"cut at the terminal's edge", none, {5, 15}, "<1,0>Terminal too sm<2,1>needs 40 x 24"},
        {"a last row that would scroll loses its last cell",
         [](TerminalCaps& c) { c.lower_right_scrolls = true; },
         {1, 19},
         "<0,0>Terminal too small"},
        {"the cursor parks where it cannot hide",
         [](TerminalCaps& c) { c.can_hide_cursor = false; },
         {20, 30},
         "<9,5>Terminal too small:<10,8>needs 40 x 24<19,29>"},
    };
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.name);
        TerminalCaps caps = word_caps();
        n.caps(caps);
        TerminalRenderer r(caps, ascii_glyphs());
        // The A in the screen must not appear in the bytes, since the notice is drawn in its
        // place.
        EXPECT_EQ(r.redraw(screen_with({{1, 1, 'A'}}), n.size), n.bytes);
        EXPECT_FALSE(r.fits());
    }
}

TEST(TerminalRenderer, GrowingBackDrawsTheScreenPresentedBehindTheNotice) {
    TerminalRenderer r(word_caps(), ascii_glyphs());
    r.redraw(Screen{}, {20, 30});
    Screen title = screen_with({{1, 1, 'T'}});
    title.cursor = CursorShape::block;
    // Nothing is sent while the notice stands, but the screen is kept, and the redraw below draws
    // it without being given it again.
    EXPECT_EQ(r.present(title), "");
    // Reports the cursor that may show now, not the one the screen asks for; the block returns
    // once the screen fits.
    EXPECT_EQ(r.cursor(), CursorShape::hidden);
    const std::string bytes = r.redraw({25, 40});
    EXPECT_EQ(bytes.substr(0, 17), "<0,0><0><f7><b0>T");
    EXPECT_EQ(r.cursor(), CursorShape::block);
}

TEST(TerminalRenderer, LeavingGivesBackTheCursorShapeAndTheColours) {
    struct Leave {
        const char* name;
        std::function<void(TerminalCaps&)> caps;
        CursorShape shown;
        std::string bytes;
    };
    const auto none = [](TerminalCaps&) {};
    const Leave leaves[] = {
        {"with a reset string", none, CursorShape::block, "<se><0><op>"},
        {"shape 0 where there is none", [](TerminalCaps& c) { c.reset_shape.clear(); },
         CursorShape::underline, "<shape0><0><op>"},
        {"nothing to give back but the colours", none, CursorShape::hidden, "<0><op>"},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        TerminalCaps caps = word_caps();
        l.caps(caps);
        TerminalRenderer r(caps, ascii_glyphs());
        Screen s;
        s.cursor = l.shown;
        // Showing a cursor here sets its shape, and only then does leave have a shape to give
        // back. With a hidden cursor none was set, so leave sends just the reset and the colours.
        r.redraw(s, {25, 40});
        EXPECT_EQ(r.leave(), l.bytes);
        // Given back once: the pen is unknown afterwards and the shape the terminal's own.
        EXPECT_EQ(r.leave(), "<0><op>");
    }
}

}  // namespace
}  // namespace quarn
