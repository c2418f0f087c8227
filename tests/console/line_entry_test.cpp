/*
 * Feeds scripted keys to read_line and input_text and checks the text they return, the cells
 * echoed on the screen, the cursor and the beeps. A test queues its keys on a ScriptedPlatform,
 * with pauses where timing matters, and then calls the entry, which takes them in order until
 * Enter or a break key ends it. Afterwards the final screen is read from con.screen, and the
 * frames shown while the entry waited from p.presented. Tables of cases build a new platform and
 * console per case, so no cursor position, beep count or leftover key passes from one to the next.
 */
#include "console/line_entry.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "base/program_end.hpp"
#include "console/scripted_platform.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// A step of a key script: characters to type, or one key.
struct Typed {
    // Not explicit, so that a step list can mix string literals and key constants. The characters
    // are copied into a std::string, so a case may pass the c_str() of a temporary.
    Typed(const char* chars) : chars(chars) {}
    Typed(Key key) : key(key), is_key(true) {}
    std::string chars;
    // Read only when is_key is set; a step of characters leaves it alone.
    Key key;
    bool is_key = false;
};

// Queues the steps in order and adds no Enter, so the caller must press it or the entry has
// nothing to end on.
void script(ScriptedPlatform& p, const std::vector<Typed>& steps) {
    for (const Typed& t : steps) {
        if (t.is_key) {
            p.press(t.key);
        } else {
            p.type(t.chars);
        }
    }
}

// Each case lists only the editing keys; the loop adds the Enter. Typing an X after a move shows
// where the position ended up, because X lands exactly there.
TEST(ReadLine, EditingKeys) {
    using namespace keys;
    struct Case {
        const char* name;
        std::vector<Typed> keys;
        std::string line;
        // Defaults to 0, so a case that leaves it out also checks that its keys were accepted
        // without a beep.
        int beeps = 0;
    };
    // Positions count from 0 here. After "abc" a tab goes from 3 to 8, adding five blanks. In
    // overwrite mode, home and right on "abcdefghij" give position 1; the tab then covers b to h
    // with seven blanks, x replaces i, and j survives. In the case of ignored keys, f1, up,
    // page_down and the two control characters make the five beeps.
    const Case cases[] = {
        {"typed as is, blanks kept", {" Ann Lee "}, " Ann Lee "},
        {"overwrite is the start mode", {"abc", home, "XY"}, "XYc"},
        {"insert mode", {"abc", home, insert, "XY"}, "XYabc"},
        {"insert toggles back to overwrite", {"abc", home, insert, "X", insert, "Y"}, "XYbc"},
        {"backspace deletes before the position", {"abc", left, backspace}, "ac"},
        {"backspace at the start deletes at the position", {"abc", home, backspace}, "bc"},
        {"backspace on an empty line", {backspace, "a"}, "a"},
        {"del deletes at the position", {"abc", left, left, del}, "ac"},
        {"del at the end does nothing", {"abc", del}, "abc"},
        {"left stops at the start", {"ab", left, left, left, "X"}, "Xb"},
        {"right moves over the line", {"abc", home, right, "X"}, "aXc"},
        {"right at the end adds a blank", {"ab", right, right, "c"}, "ab  c"},
        {"end", {"abc", home, end, "d"}, "abcd"},
        {"ctrl+left to the start of the word", {"one two", ctrl_left, "X"}, "one Xwo"},
        {"ctrl+left twice", {"one two", ctrl_left, ctrl_left, "X"}, "Xne two"},
        {"ctrl+left over punctuation", {"ab--cd..", ctrl_left, "X"}, "ab--Xd.."},
        {"ctrl+left at the start stays", {"ab", home, ctrl_left, "X"}, "Xb"},
        {"ctrl+right to the next word", {"one two three", home, ctrl_right, "X"}, "one Xwo three"},
        {"ctrl+right words are letters and digits", {"a1b2,c3", home, ctrl_right, "X"}, "a1b2,X3"},
        {"ctrl+right past the last word ends the line",
         {"one two", home, ctrl_right, ctrl_right, "X"},
         "one twoX"},
        {"tab to the next multiple of 8", {"abc", tab, "x"}, "abc     x"},
        {"tab from a multiple of 8 adds 8", {"abcdefgh", tab, "x"}, "abcdefgh        x"},
        {"tab on an empty line", {tab, "x"}, "        x"},
        {"tab in overwrite mode covers text", {"abcdefghij", home, right, tab, "x"}, "a       xj"},
        {"esc erases the whole line", {"abc", left, esc, "d"}, "d"},
        {"ctrl+end erases to the end", {"abcdef", left, left, left, ctrl_end, "X"}, "abcX"},
        {"control and extended keys are ignored with a beep",
         {"a", f1, up, page_down, char_key(1), char_key(10), "b"},
         "ab",
         5},
        {"characters above 127 are typed", {"\x82t\xe9"}, "\x82t\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        script(p, c.keys);
        p.press(enter);
        EXPECT_EQ(read_line(con, "? "), c.line);
        EXPECT_EQ(con.screen.beeps, c.beeps);
        // A key still queued would mean that the entry returned before it reached the final Enter.
        EXPECT_FALSE(p.keys_left());
    }
}

TEST(ReadLine, LineHoldsAtMost255Characters) {
    using namespace keys;
    struct Case {
        const char* name;
        std::vector<Typed> keys;
        std::string line;
        int beeps;
    };
    // Exactly the limit, so that one more character is the first to be refused.
    const std::string full(255, 'a');
    // The limit is on length, not on typing: overwriting inside a full line is accepted, while
    // anything that would lengthen it beeps once and changes nothing. A tab is taken whole or not
    // at all: from 250 the next stop is 256, past 255, so no blank is added, while from 243 it is
    // 248 and five blanks fit.
    const Case cases[] = {
        {"256th character refused", {full.c_str(), "b"}, full, 1},
        {"overwriting a full line is allowed", {full.c_str(), home, "b"}, "b" + full.substr(1), 0},
        {"inserting into a full line is refused", {full.c_str(), home, insert, "b"}, full, 1},
        {"right at the end of a full line is refused", {full.c_str(), right}, full, 1},
        {"tab that would overflow adds nothing",
         {std::string(250, 'a').c_str(), tab},
         std::string(250, 'a'),
         1},
        {"tab to the last stop",
         {std::string(243, 'a').c_str(), tab},
         std::string(243, 'a') + "     ",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        script(p, c.keys);
        p.press(enter);
        // The prompt ends in row 1 so that a full line fits on the screen without scrolling.
        move_cursor(con.screen, 1, 1);
        EXPECT_EQ(read_line(con, ""), c.line);
        EXPECT_EQ(con.screen.beeps, c.beeps);
    }
}

// Only four cells are left from column 37, and print_text would move the six-character prompt to
// row 21 as a whole. Here it is split: "NAME" stays on row 20, ": " and 38 of the x's fill row 21,
// and the last two go to row 22. The line end then leads to row 23.
TEST(ReadLine, PromptIgnoresTheFitRuleAndEchoWrapsAtColumn40) {
    ScriptedPlatform p;
    Console con(p);
    Screen& s = con.screen;
    set_colors(s, 3, 0);
    move_cursor(s, 20, 37);
    p.type(std::string(40, 'x')).press(keys::enter);
    EXPECT_EQ(read_line(con, "NAME: "), std::string(40, 'x'));
    EXPECT_EQ(row_text(s, 20, 37, 40), "NAME");
    EXPECT_EQ(row_text(s, 21), ": " + std::string(38, 'x'));
    EXPECT_EQ(row_text(s, 22, 1, 3), "xx ");
    EXPECT_EQ(s.at(22, 2).attr, attribute(3, 0));
    // The line end comes from the row the cursor is on.
    EXPECT_EQ(s.row, 23);
    EXPECT_EQ(s.col, 1);
}

// Six prompt characters and 34 typed ones fill row 20 exactly. The Enter must not add an empty
// row, so the cursor ends on row 21 and not on 22.
TEST(ReadLine, LineFillingColumn40EndsOneRowLower) {
    ScriptedPlatform p;
    Console con(p);
    move_cursor(con.screen, 20, 1);
    p.type(std::string(34, 'x')).press(keys::enter);
    read_line(con, "NAME: ");
    EXPECT_EQ(con.screen.row, 21);
    EXPECT_EQ(con.screen.col, 1);
}

TEST(ReadLine, EditsRedrawTheEchoAndWrapBack) {
    ScriptedPlatform p;
    Console con(p);
    Screen& s = con.screen;
    move_cursor(s, 5, 35);
    // Seven characters wrap onto row 6; deleting from the start pulls them back.
    p.type("abcdefg").press(keys::home).press(keys::del).press(keys::del);
    // The pause makes the entry wait before Enter, and a frame is presented while it waits. That
    // frame is the last one in p.presented and holds the cursor as the edits left it.
    p.after(1s).press(keys::enter);
    EXPECT_EQ(read_line(con, "> "), "cdefg");
    EXPECT_EQ(row_text(s, 5, 35, 40), "> cdef");
    // The two blanks check that the redraw also erased the old f and g, which the shorter line no
    // longer covers.
    EXPECT_EQ(row_text(s, 6, 1, 3), "g  ");
    // Before Enter the cursor stood on the first character.
    const Screen& before = p.presented.back().screen;
    EXPECT_EQ(before.row, 5);
    EXPECT_EQ(before.col, 37);
}

TEST(ReadLine, EchoScrollsAtTheBottomRow) {
    ScriptedPlatform p;
    Console con(p);
    Screen& s = con.screen;
    print_at(s, 23, 1, 7, 0, "above");
    // From column 31 the prompt and eight letters fill row 24, and the other four letters need a
    // row of their own. That scroll moves "above" from row 23 to 22, and the line end moves it on
    // to 21.
    move_cursor(s, 24, 31);
    p.type("abcdefghijkl").press(keys::enter);
    EXPECT_EQ(read_line(con, "? "), "abcdefghijkl");
    // Row 24 filled and the line went on below it: everything moved up, twice with the line end.
    EXPECT_EQ(row_text(s, 21, 1, 5), "above");
    EXPECT_EQ(row_text(s, 22, 31, 40), "? abcdefgh");
    EXPECT_EQ(row_text(s, 23, 1, 5), "ijkl ");
    EXPECT_EQ(s.row, 24);
}

TEST(ReadLine, CursorShowsItsShapeOnlyDuringTheEntry) {
    ScriptedPlatform p;
    Console con(p);
    // One frame is presented for each of the four pauses: before the "a", after it, after the
    // first insert and after the second. The indexes below follow that order, so insert mode,
    // shown by the block, is on in frame 2 alone.
    p.after(1s).type("a").after(1s).press(keys::insert).after(1s).press(keys::insert);
    p.after(1s).press(keys::enter);
    read_line(con, "? ");
    ASSERT_EQ(p.presented.size(), 4u);
    EXPECT_EQ(p.presented[0].screen.cursor, CursorShape::underline);
    EXPECT_EQ(p.presented[1].screen.cursor, CursorShape::underline);
    EXPECT_EQ(p.presented[2].screen.cursor, CursorShape::block);
    EXPECT_EQ(p.presented[3].screen.cursor, CursorShape::underline);
    EXPECT_EQ(con.screen.cursor, CursorShape::hidden);
}

TEST(ReadLine, BreakKeysReportAndEndTheProgram) {
    struct Case {
        const char* name;
        Key key;
    };
    const Case cases[] = {{"ctrl+c", keys::ctrl_c}, {"ctrl+break", keys::ctrl_break}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        Screen& s = con.screen;
        set_colors(s, 3, 0);
        move_cursor(s, 20, 10);
        // Keys typed before and during the pause are thrown away; the report waits for a new one.
        p.type("Jo").press(keys::home).press(c.key).type("zz").after(100ms).type("q");
        p.after(2s).type("x").after(1s).type("y");
        try {
            read_line(con, "NAME: ");
            // A break leaves read_line by a ProgramEnd exception, so reaching this line is a
            // failure.
            ADD_FAILURE() << "the entry returned";
        } catch (const ProgramEnd& end) {
            EXPECT_NE(end.status, 0);
        }
        // The home key put the cursor on the J, yet the report follows the whole line instead of
        // overwriting it.
        EXPECT_EQ(row_text(s, 20, 10, 24), "NAME: Jo*Break*");
        EXPECT_EQ(row_text(s, 21, 1, 31), "Hit any key to return to system");
        EXPECT_EQ(s.row, 22);
        EXPECT_EQ(s.col, 1);
        EXPECT_EQ(s.cursor, CursorShape::hidden);
        EXPECT_EQ(p.now(), 2100ms);
        EXPECT_TRUE(p.keys_left());  // the "y" after the one key
    }
}

TEST(InputText, TakesTheLineAsOneItem) {
    struct Case {
        const char* name;
        std::string typed;
        std::string item;
    };
    // Blanks outside an item go and blanks inside it stay. An opening quote takes everything up to
    // the closing quote, or to the end of the line if there is none, as it stands, commas
    // included. A quote counts only as the first character after the blanks, so O"Neil keeps its
    // own.
    const Case cases[] = {
        {"blanks around a name dropped", "   Ann Lee  ", "Ann Lee"},
        {"leading tab dropped", "\tAnn", "Ann"},
        {"quotes keep commas and blanks", "\" Smith, J \"", " Smith, J "},
        {"blanks after the closing quote", "  \"a,b\"   ", "a,b"},
        {"no closing quote runs to the end", "\"a, b ", "a, b "},
        {"quote inside an unquoted item stays", "O\"Neil", "O\"Neil"},
        {"case kept", "ann", "ann"},
        {"empty line", "", ""},
        {"only blanks", "    ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        p.type(c.typed).press(keys::enter);
        EXPECT_EQ(input_text(con, "NAME: "), c.item);
        EXPECT_FALSE(p.keys_left());
    }
}

TEST(InputText, SecondItemGivesRedoFromStartAndAsksAgain) {
    struct Case {
        const char* name;
        std::string refused;
    };
    const Case cases[] = {
        {"comma and more text", "Ann, Bob"},
        {"trailing comma", "Ann,"},
        {"text after the closing quote", "\"Ann\" Lee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        Screen& s = con.screen;
        set_colors(s, 3, 0);
        move_cursor(s, 18, 10);
        // Both answers are queued at once; the second is read only because the first is refused.
        p.type(c.refused).press(keys::enter).type("  Bob ").press(keys::enter);
        EXPECT_EQ(input_text(con, "NAME: "), "Bob");
        EXPECT_EQ(row_text(s, 18, 10, 15), "NAME: ");
        // The first entry ends on row 18, the message stands on row 20 and the new prompt on row
        // 21. The prompt comes back at column 1, not at column 10 where it first stood.
        EXPECT_EQ(row_text(s, 20, 1, 16), "Redo from start ");
        EXPECT_EQ(row_text(s, 21, 1, 12), "NAME:   Bob ");
        EXPECT_EQ(s.at(21, 1).attr, attribute(3, 0));
        EXPECT_EQ(s.row, 22);
    }
}

}  // namespace
}  // namespace quarn
