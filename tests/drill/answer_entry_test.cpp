/*
 * Plays scripted keys and waits into read_answer and checks the collected text, the echo on row
 * 12, the key count and the times of the ticks. Each case builds a fresh Editor, queues its keys,
 * makes an entry with new_answer_entry and only then runs it. During the run the Editor's handler
 * logs each tick and can end the wait; afterwards the tests look at the entry, the screen, the
 * timer and the keys left over.
 */
#include "drill/answer_entry.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "console/frame.hpp"
#include "console/scripted_platform.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

const Instant interval = TickTimer::ticks_to_time(18);

// The answer frame of the drill screen, and a tick handler that records when it ran and, like
// the real ones, moves the cursor and changes the colours.
struct Editor {
    // Must stay above c, which is built from it: members are initialised in the order of
    // declaration.
    ScriptedPlatform p;
    Console c{p};
    std::vector<Instant> ticks;
    int ticks_to_time_up = 0;  // 0: never

    Editor() {
        set_text_mode(c.screen);
        draw_frame(c.screen, 10, 10, 14, 30, 1, 3);
        // The blank answer line, columns 12-31, in the colours that an erased cell has to get
        // back.
        print_at(c.screen, 12, 12, 0, 3, std::string(20, ' '));
    }
    // The handler captures this, so the Editor must stay in place and outlive the run.
    TickTimer::Handler handler() {
        return [this] {
            ticks.push_back(p.now());
            number_at(c.screen, 7, 2, 15, 1, 99);
            // The new tick is already in the list, so the size is at least 1 here and a limit of 0
            // can't match.
            if (static_cast<int>(ticks.size()) == ticks_to_time_up) {
                c.timer.disable();
                return TickResult::end_wait;
            }
            return TickResult::carry_on;
        };
    }
    AnswerEnd run(AnswerEntry& e, const EditorParams& params = one_player_editor) {
        return read_answer(c, e, params, handler());
    }
};

TEST(AnswerEntry, KeysEchoAndCollectUntilEnterOrTheKeyLimit) {
    const std::string f1 = keys::f1.text();
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string answer;
        int key_count;
        std::string row;  // row 12, columns 12-31
        bool keys_left;
    };
    const auto typed = [](std::string_view s) {
        std::vector<Key> k;
        for (char ch : s) k.push_back(char_key(static_cast<std::uint8_t>(ch)));
        return k;
    };
    const auto join = [](std::vector<Key> a, const std::vector<Key>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string blanks(20, ' ');
    // key_count starts at 1, the number of the key awaited, and the answer comes out as key_count
    // - 1 characters. "in 1,b" is six keys and ends at 7. After a, F1 and b the count is 4, so the
    // answer is three characters, the A and the two of F1, and the b is cut off. In the 19-key
    // case backspace takes the count from 20 to 19, t brings it back to 20, and u ends the entry,
    // shown but not kept.
    const Case cases[] = {
        {"enter first gives an empty answer", {keys::enter}, "", 1, blanks, false},
        {"letter then backspace leaves nothing",
         {char_key('a'), keys::backspace, keys::enter},
         "",
         1,
         blanks,
         false},
        {"backspace with nothing typed is ignored",
         {keys::backspace, keys::backspace, char_key('b'), keys::enter},
         "B",
         2,
         "B" + std::string(19, ' '),
         false},
        {"lower case is stored upper, digits and punctuation as typed", typed("in 1,b\r"), "IN 1,B",
         7, "IN 1,B" + std::string(14, ' '), false},
        {"19 keys, backspace, two keys: finished at the 20th",
         join(join(typed("abcdefghijklmnopqrs"), {keys::backspace}), typed("tu\r")),
         "ABCDEFGHIJKLMNOPQRT", 20, "ABCDEFGHIJKLMNOPQRTU", true},
        {"20 keys without enter: the 20th is echoed, not kept", typed("abcdefghijklmnopqrstx"),
         "ABCDEFGHIJKLMNOPQRS", 20, "ABCDEFGHIJKLMNOPQRST", true},
        // The key's two characters go to the text, but it counts and moves as one.
        {"an extended key takes one column",
         {char_key('a'), keys::f1, char_key('b'), keys::enter},
         std::string("A") + f1,
         4,
         std::string("A\0B", 3) + std::string(17, ' '),
         false},
        // The erase blanks one cell, so the scan code's cell stays.
        {"backspace after an extended key cuts by the count",
         {char_key('a'), keys::f1, keys::backspace, keys::enter},
         "A",
         2,
         "A ;" + std::string(17, ' '),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed;
        for (const Key& k : c.keys) ed.p.press(k);
        AnswerEntry e = new_answer_entry(one_player_editor);
        ASSERT_EQ(ed.run(e), AnswerEnd::finished);
        EXPECT_EQ(e.answer(), c.answer);
        EXPECT_EQ(e.key_count, c.key_count);
        EXPECT_EQ(row_text(ed.c.screen, 12, 12, 31), c.row);
        // Column 11, inside the frame before the answer line, is never erased.
        EXPECT_EQ(ed.c.screen.at(12, 11).attr, attribute(1, 3));
        EXPECT_EQ(ed.p.keys_left(), c.keys_left);
        // An erased cell is blank in the answer line's own colours again.
        if (c.row == blanks) {
            EXPECT_EQ(ed.c.screen.at(12, 12).attr, attribute(0, 3));
        }
    }
}

TEST(AnswerEntry, EchoIsInWhiteOnBlueAtTheEchoColumnEvenAfterATick) {
    struct Case {
        const char* name;
        EditorParams params;
        int first_col;
    };
    const Case cases[] = {{"one player", one_player_editor, 12},
                          {"two players", two_player_editor, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed;
        // The a at time 0 starts an interval, its tick comes 10ms before the b, and the next tick
        // would be due long after enter.
        ed.p.type("a").after(interval + 10ms).type("b\r");
        AnswerEntry e = new_answer_entry(c.params);
        ASSERT_EQ(ed.run(e, c.params), AnswerEnd::finished);
        ASSERT_EQ(ed.ticks.size(), 1u);  // came between the keys, moving the cursor to row 7
        // The B belongs right after the A; an echo at the cursor left by the tick would land on
        // row 7.
        EXPECT_EQ(row_text(ed.c.screen, 12, c.first_col, c.first_col + 1), "AB");
        EXPECT_EQ(ed.c.screen.at(12, c.first_col + 1).attr, attribute(15, 1));
        EXPECT_EQ(e.answer(), "AB");
    }
}

TEST(AnswerEntry, TwoPlayerEditorEchoesWithoutLineEndAndStopsAtFifteenKeys) {
    Editor ed;
    // Sixteen letters and no enter: the first 14 are kept, the o is the 15th key, echoed in column
    // 20 and ending the entry, and the x is left over.
    ed.p.type("abcdefghijklmnox");
    AnswerEntry e = new_answer_entry(two_player_editor);
    ASSERT_EQ(ed.run(e, two_player_editor), AnswerEnd::finished);
    EXPECT_EQ(e.answer(), "ABCDEFGHIJKLMN");
    EXPECT_EQ(row_text(ed.c.screen, 12, 6, 20), "ABCDEFGHIJKLMNO");
    EXPECT_TRUE(ed.p.keys_left());
    // print_text: the cursor stays on the row after the last echo.
    EXPECT_EQ(ed.c.screen.row, 12);
    EXPECT_EQ(ed.c.screen.col, 21);
}

TEST(AnswerEntry, AcceptedKeysRestartTheIntervalButBackspaceDoesNot) {
    {
        SCOPED_TRACE("a key every half second holds the ticks off");
        Editor ed;
        for (int i = 0; i < 10; ++i) ed.p.type("a").after(500ms);
        ed.p.after(3s).press(keys::enter);
        AnswerEntry e = new_answer_entry(one_player_editor);
        ASSERT_EQ(ed.run(e), AnswerEnd::finished);
        ASSERT_FALSE(ed.ticks.empty());
        EXPECT_EQ(ed.ticks[0], 4500ms + interval);  // one interval after the last letter
        EXPECT_EQ(ed.ticks.size(), 3u);
    }
    {
        SCOPED_TRACE("backspace");
        Editor ed;
        // Enter comes at 1100ms, after the tick that the a set going. Had the backspace at 900ms
        // restarted the interval, no tick would have come before enter.
        ed.p.type("a").after(900ms).press(keys::backspace).after(200ms).press(keys::enter);
        AnswerEntry e = new_answer_entry(one_player_editor);
        ASSERT_EQ(ed.run(e), AnswerEnd::finished);
        ASSERT_EQ(ed.ticks.size(), 1u);
        EXPECT_EQ(ed.ticks[0], interval);
    }
}

TEST(AnswerEntry, TimeUpAbandonsTheEntryAndLeavesLaterKeysQueued) {
    Editor ed;
    ed.ticks_to_time_up = 3;
    // The wait of 10s is longer than three intervals, so time runs out before the c is due.
    ed.p.type("ab").after(10s).type("c");
    AnswerEntry e = new_answer_entry(one_player_editor);
    EXPECT_EQ(ed.run(e), AnswerEnd::time_up);
    EXPECT_EQ(ed.p.now(), 3 * interval);
    EXPECT_EQ(e.text, "AB");
    EXPECT_EQ(ed.c.timer.state(), TickTimer::State::off);
    EXPECT_TRUE(ed.p.keys_left());
}

}  // namespace
}  // namespace quarn
