/*
 * Plays the page's part against the message builders: the JSON of an update is read back into a
 * grid and compared with the screen it was made from. An update made without an earlier screen
 * carries everything, while one made from two screens carries their differences and needs a page
 * that already shows the first. The short messages are compared byte for byte. Keys go the other
 * way, from the page's text through a parser that gives no key for anything malformed.
 */
#include "console/web/web_messages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace quarn {
namespace {

// The page's side of an update, as the page applies it: runs written over a 25 x 40 grid of
// (glyph, attribute), and the cursor.
struct PageModel {
    std::array<std::array<std::pair<char32_t, int>, screen_cols>, screen_rows> cells{};
    // Starts at a value no message can give, since the pattern in apply_update takes digits only;
    // an update that names no cursor leaves it as it was.
    std::array<int, 3> cursor{-1, -1, -1};
    int runs = 0;
};

// Undoes JSON escapes and UTF-8, one code point for each screen cell, so the size of the result is
// the width of the run. It expects well-formed input and does not join surrogate pairs.
std::u32string decode(const std::string& json) {
    std::u32string out;
    for (std::size_t i = 0; i < json.size();) {
        const unsigned char b = static_cast<unsigned char>(json[i]);
        if (b == '\\') {
            if (json[i + 1] == 'u') {
                out += static_cast<char32_t>(std::stoi(json.substr(i + 2, 4), nullptr, 16));
                i += 6;
            } else {
                // Right for an escaped quote or backslash, which stand for themselves; a short
                // escape such as \n would come out as the letter n.
                out += static_cast<char32_t>(json[i + 1]);
                i += 2;
            }
            continue;
        }
        // The first byte tells the length, and each further byte adds six bits: E2 98 BA has n = 3
        // and goes 0x02, 0x98, 0x263A.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(json[i + k]) & 0x3F);
        out += u;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Changes only the cells and the cursor that the message names, so updates can be applied one
// after another. A failed ASSERT leaves this function but not the test that called it.
void apply_update(PageModel& page, const std::string& message) {
    ASSERT_EQ(message.rfind("{\"t\":\"s\",\"u\":[", 0), 0u) << message;
    // Row, column, attribute and text. The text part takes a backslash together with the character
    // after it, so an escaped quote does not end the run. The cursor's three numbers have no text
    // and cannot match.
    static const std::regex run(R"re(\[(\d+),(\d+),(\d+),"((?:[^"\\]|\\.)*)"\])re");
    static const std::regex cursor(R"re("c":\[(\d+),(\d+),(\d+)\])re");
    for (auto it = std::sregex_iterator(message.begin(), message.end(), run);
         it != std::sregex_iterator(); ++it) {
        const int r = std::stoi((*it)[1]), c = std::stoi((*it)[2]), attr = std::stoi((*it)[3]);
        const std::u32string text = decode((*it)[4]);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, screen_rows);
        ASSERT_GE(c, 1);
        // Rows and columns count from 1, so a run at column 38 may hold at most 3 cells before it
        // leaves the 40 columns.
        ASSERT_LE(c - 1 + static_cast<int>(text.size()), screen_cols) << message;
        for (std::size_t k = 0; k < text.size(); ++k)
            page.cells[r - 1][c - 1 + k] = {text[k], attr};
        ++page.runs;
    }
    std::smatch m;
    if (std::regex_search(message, m, cursor))
        page.cursor = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

void expect_shows(const PageModel& page, const Screen& s) {
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_cols; ++c) {
            const Cell cell = s.at(r, c);
            EXPECT_EQ(page.cells[r - 1][c - 1].first, cp437_unicode[cell.code]) << r << "," << c;
            EXPECT_EQ(page.cells[r - 1][c - 1].second, cell.attr) << r << "," << c;
        }
}

// Holds the cells most likely to go wrong: characters that JSON must escape, codes below 32, a
// code above 127, an attribute with its high bit set, and the last cell of the grid.
Screen sample_screen() {
    Screen s;
    set_text_mode(s);
    print_at(s, 1, 1, 14, 1, "\"Quote\" \\ back");
    s.at(2, 1) = Cell{0, 0x07};     // shows as a blank
    s.at(2, 2) = Cell{1, 0x8C};     // a smiling face, blinking
    s.at(2, 3) = Cell{0xDB, 0x4F};  // the full block
    s.at(25, 40) = Cell{'z', 0x70};
    return s;
}

TEST(ScreenUpdate, FirstMessageHoldsEveryRowWholeAndTheCursor) {
    Screen s = sample_screen();
    s.cursor = CursorShape::underline;
    s.row = 5;
    s.col = 41;  // past the last column: shown on it
    PageModel page;
    apply_update(page, screen_update(nullptr, s));
    expect_shows(page, s);
    EXPECT_EQ(page.cursor, (std::array<int, 3>{5, 40, 1}));
    // A blank screen: still every row, each one run.
    PageModel blank;
    // Each row of a blank screen has one attribute throughout, so it needs no more than one run;
    // the hidden cursor is sent as shape 0.
    apply_update(blank, screen_update(nullptr, Screen{}));
    EXPECT_EQ(blank.runs, screen_rows);
    EXPECT_EQ(blank.cursor, (std::array<int, 3>{1, 1, 0}));
}

TEST(ScreenUpdate, LaterMessagesCarryOnlyWhatChanged) {
    const Screen before = sample_screen();
    struct Case {
        const char* what;
        void (*change)(Screen&);
        int runs;             // in the update
        bool cursor;          // the update names the cursor
        std::size_t at_most;  // bytes
    };
    // A run has a single attribute, so a colour change splits it. Changes at columns 5 and 8 go as
    // one run of four cells, because resending the two between costs less than another run's
    // numbers and punctuation; the 24 cells between columns 5 and 30 cost more.
    const Case cases[] = {
        {"nothing", [](Screen&) {}, 0, false, 0},
        {"a countdown's digits", [](Screen& s) { number_at(s, 10, 30, 15, 1, 99); }, 1, false, 40},
        {"two changes with a short same-colour gap, sent as one",
         [](Screen& s) {
             s.at(12, 5).code = 'a';
             s.at(12, 8).code = 'b';
         },
         1, false, 64},
        {"two changes far apart",
         [](Screen& s) {
             s.at(12, 5).code = 'a';
             s.at(12, 30).code = 'b';
         },
         2, false, 64},
        {"a changed colour between",
         [](Screen& s) {
             s.at(1, 2).code = 'x';
             s.at(1, 3).attr = 0x02;
             s.at(1, 4).code = 'y';
         },
         3, false, 80},
        {"the cursor shown", [](Screen& s) { s.cursor = CursorShape::block; }, 0, true, 40},
        {"a hidden cursor moved", [](Screen& s) { s.row = 20; }, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen after = before;
        c.change(after);
        PageModel page;
        apply_update(page, screen_update(nullptr, before));
        // The full update before this has counted its own runs, which must not be added to those
        // of the change.
        page.runs = 0;
        const std::string update = screen_update(&before, after);
        EXPECT_LE(update.size(), c.at_most) << update;
        // With nothing to show, the update is an empty string rather than an empty message, and
        // apply_update would fail on its missing prefix.
        if (c.runs == 0 && !c.cursor) {
            EXPECT_EQ(update, "");
            continue;
        }
        apply_update(page, update);
        expect_shows(page, after);
        EXPECT_EQ(page.runs, c.runs) << update;
        EXPECT_EQ(update.find("\"c\":") != std::string::npos, c.cursor) << update;
    }
}

TEST(ScreenUpdate, ShownCursorFollowsItsPlace) {
    Screen before = sample_screen();
    before.cursor = CursorShape::underline;
    Screen after = before;
    after.col = 7;
    PageModel page;
    apply_update(page, screen_update(&before, after));
    EXPECT_EQ(page.cursor, (std::array<int, 3>{before.row, 7, 1}));
    after.cursor = CursorShape::hidden;
    // The earlier screen still has its cursor shown, so hiding it is a change that must be sent,
    // unlike a move of a cursor that is hidden in both.
    apply_update(page, screen_update(&before, after));
    EXPECT_EQ(page.cursor[2], 0);
}

TEST(PageMessages, BeepFullAndTheEndOfARun) {
    EXPECT_EQ(beep_message(), R"({"t":"b"})");
    EXPECT_EQ(full_message(), R"({"t":"full"})");
    EXPECT_EQ(end_message(0, ""), R"({"t":"e","status":0,"message":""})");
    // The report of a file error: quotes, a control byte, and a file name that is not UTF-8.
    EXPECT_EQ(end_message(1, "can't read \"Q\xE9.Dat\"\n\xC3\xA9"),
              "{\"t\":\"e\",\"status\":1,\"message\":\"can't read \\\"Q\xEF\xBF\xBD.Dat\\\"\\u000a"
              "\xC3\xA9\"}");
    EXPECT_EQ(note_message(""), R"({"t":"n","text":""})");
    EXPECT_EQ(note_message("Your 812 is 14th; the list shows 10"),
              R"({"t":"n","text":"Your 812 is 14th; the list shows 10"})");
    EXPECT_EQ(note_message("<b>\"\\\x01\xFF"), R"({"t":"n","text":"<b>\"\\\u0001)"
                                               "\xEF\xBF\xBD\"}");
}

// The length 7 is given because the text holds a zero byte, where a plain C string would end. That
// byte comes out as a space, and 01 and 82 become a smiling face and an accented e.
TEST(PageMessages, CodePage437TextAsItsGlyphs) {
    // Every byte is its glyph, a control code too; the quote and backslash are escaped.
    EXPECT_EQ(json_cp437_string(std::string("A\x01\x82\"\\\0<", 7)),
              "\"A\xE2\x98\xBA\xC3\xA9\\\"\\\\ <\"");
}

TEST(PageMessages, KeysReadFromThePage) {
    // Kind 0 carries a character byte and kind 1 the code of a special key. Spaces between the
    // parts are allowed, but numbers must be plain: 013, 1.5 and 1e2 give no key. Character 0 is a
    // real key, distinct from no key at all.
    const struct {
        const char* text;
        std::optional<Key> key;
    } cases[] = {
        {R"({"k":[0,13]})", keys::enter},
        {R"({"k":[0,0]})", char_key(0)},
        {R"({"k":[0,255]})", char_key(255)},
        {R"({"k":[1,59]})", keys::f1},
        {R"( { "k" : [ 1 , 134 ] } )", keys::f12},
        {R"({"k":[2,13]})", std::nullopt},   // no such kind
        {R"({"k":[0,256]})", std::nullopt},  // not a byte
        {R"({"k":[0,-1]})", std::nullopt},
        {R"({"k":[0,013]})", std::nullopt},
        {R"({"k":[0,1.5]})", std::nullopt},
        {R"({"k":[0,1e2]})", std::nullopt},
        {R"({"k":[0]})", std::nullopt},
        {R"({"k":[0,13,1]})", std::nullopt},
        {R"({"k":[0,13]}x)", std::nullopt},
        {R"({"k":[0,13]},{"k":[0,13]})", std::nullopt},
        {R"({"x":[0,13]})", std::nullopt},
        {R"({"k":"a"})", std::nullopt},
        {"", std::nullopt},
        {R"({"k":[0,13)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_key_message(c.text), c.key) << c.text;
    // Longer than any key message the page sends, even when well formed.
    const std::string padded = "{\"k\":[0,13]" + std::string(max_page_message, ' ') + "}";
    // Spaces before the closing brace are accepted in a short message, so it is the length alone,
    // 12 bytes over the limit, that refuses this one.
    EXPECT_EQ(parse_key_message(padded), std::nullopt);
}

}  // namespace
}  // namespace quarn
