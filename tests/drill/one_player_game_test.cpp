// Whole one-player games on the scripted platform: keys and waits in, screen rows out.
#include "drill/one_player_game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../data/temp_folder.hpp"
#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

const Instant interval = TickTimer::ticks_to_time(18);

// Every verse of the bank has the same first word, so a script can answer whichever verse the
// generator draws.
struct OnePlayer {
    ScriptedPlatform p;
    Console c{p};
    Game g{c};
    std::optional<Step> next;

    explicit OnePlayer(const std::string& word = "AMEN") {
        for (int id = 1; id <= 329; ++id)
            g.bank.slots[static_cast<std::size_t>(id)] = {static_cast<float>(id),
                                                          "REF " + std::to_string(id), word};
    }
    // Plays until the game hands on to the next step or waits for a key the script lacks.
    OnePlayer& run() {
        try {
            next = play_one_player_game(g);
        } catch (const ScriptExhausted&) {
        }
        return *this;
    }
    std::string row(int r, int from = 1, int to = screen_cols) const {
        return row_text(c.screen, r, from, to);
    }
    int attr(int r, int col) const { return c.screen.at(r, col).attr; }
};

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

TEST(OnePlayerGame, TenCorrectAnswersAtChosenTimesAddUpAndEndOnTheFinalScore) {
    OnePlayer t;
    t.p.type("x");  // the Bible-ready key
    // Drill k is answered half an interval after its tick k - 1, so it scores 102 - k; the
    // menu is answered at once, so no tick is remembered into the next drill.
    for (int k = 1; k <= 10; ++k) {
        t.p.after((k - 1) * interval + interval / 2).type("amen\r");
        if (k < 10) t.p.type("c");
    }
    t.p.after(1s).type("z");  // leaves the banner
    t.run();
    ASSERT_EQ(t.next, Step::check_high_score);
    EXPECT_EQ(t.g.candidate.score, 965);  // 101 + 100 + ... + 92
    EXPECT_FALSE(t.g.candidate.two_player);

    // At the banner: drill 10's outcome is still up and the last menu is gone.
    const auto banner =
        std::find_if(t.p.presented.begin(), t.p.presented.end(), [](const PresentedScreen& s) {
            return row_text(s.screen, 20, 11, 31) == " QUARN DRILL IS OVER ";
        });
    ASSERT_NE(banner, t.p.presented.end());
    const Screen& b = banner->screen;
    EXPECT_EQ(row_text(b, 2, 17, 27), "DRILL # 10 ");
    EXPECT_EQ(row_text(b, 16, 18, 24), "CORRECT");
    EXPECT_EQ(row_text(b, 18, 11, 31), "YOU SCORED 92  POINTS");
    EXPECT_EQ(row_text(b, 7, 35, 39), " 965 ");
    EXPECT_EQ(row_text(b, 21), blanks(40));
    EXPECT_EQ(row_text(b, 22, 1, 5), blanks(5));
    EXPECT_EQ(row_text(b, 22, 6, 36), " PRESS ANY KEY FOR FINAL SCORE ");
    EXPECT_EQ(b.at(22, 6).attr, attribute(1, 7));
    EXPECT_EQ(row_text(b, 23), blanks(40));

    EXPECT_EQ(t.row(8, 8, 35), "YOUR SCORE IS  965  POINTS !");
    EXPECT_EQ(t.row(10, 16, 27), "EXCELLENT !!");

    // Drills 1-9 joined the used ids, each once; the tenth did not.
    ASSERT_EQ(t.g.used.size(), 9u);
    UsedVerseIds sorted = t.g.used;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), t.g.one_player.picked.id), 0);
    EXPECT_EQ(t.c.timer.state(), TickTimer::State::held);
}

TEST(OnePlayerGame, OutcomesShowInTheMessageLines) {
    struct Case {
        const char* name;
        std::string word;  // every verse's first word
        std::string keys;  // typed with the ready key, before the drill screen is up
        std::string row16, row18, row19;
        int fg16;
        std::string score;  // row 7, columns 35-39
        Instant ends;       // when the menu comes up
    };
    const Case cases[] = {
        {"correct before the first tick scores 101", "AMEN", "amen\r",
         blanks(17) + "CORRECT" + blanks(16), blanks(10) + "YOU SCORED 101 POINTS" + blanks(9),
         blanks(40), 20, " 101 ", 0s},
        {"a trailing blank is wrong", "AMEN", "amen \r", blanks(15) + "INCORRECT" + blanks(16),
         blanks(10) + "CORRECT ANSWER IS AMEN" + blanks(8), blanks(40), 20, blanks(5), 0s},
        {"a stored lower-case letter shows in capitals", "Amen", "amen \r",
         blanks(15) + "INCORRECT" + blanks(16), blanks(10) + "CORRECT ANSWER IS AMEN" + blanks(8),
         blanks(40), 20, blanks(5), 0s},
        {"JEHOV\xA0 shows in capitals, the a without its accent", "JEHOV\xA0", "x\r",
         blanks(15) + "INCORRECT" + blanks(16), blanks(10) + "CORRECT ANSWER IS JEHOVA" + blanks(6),
         blanks(40), 20, blanks(5), 0s},
        {"a word longer than 12 goes to row 19", "THEREFOREWITH", "x\r",
         blanks(15) + "INCORRECT" + blanks(16), blanks(10) + "CORRECT ANSWER IS" + blanks(13),
         "THEREFOREWITH" + blanks(27), 20, blanks(5), 0s},
        // The first drill after start-up: the first tick comes one interval in, so the last
        // of 101 comes 101 intervals after the start.
        {"time is up", "AMEN", "", blanks(16) + "TIME IS UP" + blanks(14),
         blanks(10) + "CORRECT ANSWER IS AMEN" + blanks(8), blanks(40), 2, blanks(5),
         101 * interval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnePlayer t(c.word);
        t.p.type("x" + c.keys);
        t.run();
        EXPECT_FALSE(t.next.has_value());  // waiting at the menu
        EXPECT_EQ(t.p.now(), c.ends);
        EXPECT_EQ(t.row(16), c.row16);
        EXPECT_EQ(t.attr(16, 20), attribute(c.fg16, 0));
        EXPECT_EQ(t.row(17), blanks(40));
        EXPECT_EQ(t.row(18), c.row18);
        EXPECT_EQ(t.row(19), c.row19);
        EXPECT_EQ(t.row(7, 35, 39), c.score);
        EXPECT_EQ(t.row(21, 10, 33), "press  C  for next drill");
        EXPECT_EQ(t.c.timer.state(), TickTimer::State::held);
    }
}

TEST(OnePlayerGame, ALaterDrillTimesOutOneIntervalSoonerThanTheFirst) {
    OnePlayer t;
    const Instant menu = 101 * interval + 1s;
    t.p.type("x").after(menu).type("zc");  // the menu drops the z
    t.run();
    EXPECT_EQ(t.row(2, 17, 27), "DRILL # 2  ");
    EXPECT_EQ(t.row(16, 17, 26), "TIME IS UP");
    // The tick remembered over the menu came at once, so the 101st comes 100 intervals in.
    EXPECT_EQ(t.p.now(), menu + 100 * interval);
    EXPECT_EQ(t.row(7, 2, 6), " 0   ");
    EXPECT_EQ(t.attr(7, 3), attribute(15, 1));
    EXPECT_EQ(t.g.one_player.countdown, -1);
}

TEST(OnePlayerGame, AMenuUpLongerThanAnIntervalBringsOneTickAtTheNextDrillsStart) {
    struct Case {
        const char* name;
        Instant menu;        // how long the menu after drill 1 stays up
        std::string points;  // row 7, columns 2-6, as drill 2 is answered
        const char* drill2;  // row 18, columns 11-31
    };
    const Case cases[] = {
        {"answered within the interval: no tick", interval / 2, blanks(5), "YOU SCORED 101 POINTS"},
        {"a few seconds", 3s, " 100 ", "YOU SCORED 100 POINTS"},
        {"a long time: still one tick", 10min, " 100 ", "YOU SCORED 100 POINTS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnePlayer t;
        t.p.type("x").type("amen\r").after(c.menu).type("c").type("amen\r");
        t.run();
        EXPECT_EQ(t.row(2, 24, 26), " 2 ");
        EXPECT_EQ(t.row(7, 2, 6), c.points);
        EXPECT_EQ(t.row(18, 11, 31), c.drill2);
        EXPECT_EQ(t.g.one_player.score, 101 + (c.points == blanks(5) ? 101 : 100));
    }
}

TEST(OnePlayerGame, MenuLeavesTheGameOnQOrNInEitherCase) {
    struct Case {
        const char* name;
        const char* key;
        Step next;
    };
    const Case cases[] = {
        {"q", "q", Step::exit_sequence},
        {"Q", "Q", Step::exit_sequence},
        {"n", "n", Step::start_new_game},
        {"N", "N", Step::start_new_game},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnePlayer t;
        t.p.type("x").type("amen\r").type(c.key);
        t.run();
        EXPECT_EQ(t.next, c.next);
        EXPECT_EQ(t.g.used.size(), 0u);  // the drill was left, not finished
    }
}

// The whole run from start-up: the menu's Q ends it through the exit sequence, which stores the
// run counter raised once per game.
TEST(OnePlayerGame, QuitAtTheMenuStoresTheRunCounterOfEveryGameStarted) {
    struct Case {
        const char* name;
        const char* keys;  // after the title and instructions keys
        const char* stored;
    };
    const Case cases[] = {
        {"quit in the first drill", "1k\rq", "4\r\n5\r\n"},
        {"a new game, then quit", "1k\rn1kamen\rQ", "4\r\n6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::filesystem::copy_file(std::filesystem::path(QUARN_SOURCE_DIR) / "data" / "Quarn.Dat",
                                   dir.path / "Quarn.Dat");
        dir.write("QDNUM.DAT", "4\r\n");
        ScriptedPlatform p;
        Console con(p);
        Game g(con, dir.path);
        p.type("xy").type(c.keys);
        EXPECT_EQ(run_game(g), 0);
        EXPECT_EQ(dir.read("QDNUM.DAT"), c.stored);
        EXPECT_EQ(row_text(con.screen, 19, 23, 39), "BIBLE QUARN DRILL");
        EXPECT_FALSE(p.keys_left());
    }
}

TEST(OnePlayerGame, ANewGameStartsFromScoreZeroAndDrillOne) {
    OnePlayer t;
    t.p.type("x").type("amen\r").type("c").type("amen\r").type("n");
    t.run();
    ASSERT_EQ(t.next, Step::start_new_game);
    t.next.reset();
    t.g.used.clear();
    t.p.type("x").after(interval / 2).type("amen\r");
    t.run();
    EXPECT_EQ(t.row(2, 24, 26), " 1 ");
    EXPECT_EQ(t.row(7, 35, 39), " 101 ");
    EXPECT_EQ(t.g.one_player.score, 101);
}

// A drill's set-up over a screen full of marks: what it blanks and what it leaves.
TEST(OnePlayerGame, DrillSetUpClearsTheMenuRowsButNotRow20) {
    OnePlayer t;
    for (Cell& cell : t.c.screen.cells) cell = Cell{'#', 0x07};
    OnePlayerGame game;
    game.drill = 3;
    set_up_drill(t.g, game);
    EXPECT_EQ(t.row(20), std::string(40, '#'));
    for (int r = 21; r <= 23; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.row(r), blanks(39) + "#");
    }
    EXPECT_EQ(t.row(24), std::string(40, '#'));
    EXPECT_EQ(t.row(2, 23, 28), "# 3 ##");
    const std::string ref = "REF " + std::to_string(static_cast<int>(game.picked.id));
    EXPECT_EQ(t.row(6),
              "#POINTS####" + ref + blanks(20 - static_cast<int>(ref.size())) + "###SCORE#");
    EXPECT_EQ(game.verse.reference, ref);
    EXPECT_EQ(t.row(12, 11, 32), "#" + blanks(20) + "#");
    EXPECT_EQ(t.attr(12, 31), attribute(0, 3));
    EXPECT_EQ(t.row(16), "#######PLEASE ENTER THE FIRST WORD" + blanks(5) + "#");
    EXPECT_EQ(t.row(17), "######OF THE VERSE WHEN YOU FIND IT" + blanks(4) + "#");
    EXPECT_EQ(t.row(18), "##########" + blanks(28) + "##");
    EXPECT_EQ(t.row(19), std::string(40, '#'));
    EXPECT_EQ(game.countdown, 100);
    EXPECT_EQ(game.entry.key_count, 1);
    EXPECT_EQ(game.entry.echo_column, 12);
}

TEST(OnePlayerGame, FinalScoreRatingBands) {
    struct Case {
        float score;
        const char* text;
        int col, fg;
    };
    const Case cases[] = {
        {1010, "EXCELLENT !!", 16, 5},
        {700, "EXCELLENT !!", 16, 5},
        {699, "GOOD !!", 19, 4},
        {500, "GOOD !!", 19, 4},
        {499, "AVERAGE !", 17, 1},
        {300, "AVERAGE !", 17, 1},
        {299, "YOU CAN DO BETTER !", 12, 1},
        {0, "YOU CAN DO BETTER !", 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        ScriptedPlatform p;
        Console con(p);
        p.press(keys::esc);  // any key leaves the banner
        show_final_score(con, c.score);
        const std::string digits = std::to_string(static_cast<int>(c.score));
        EXPECT_EQ(
            row_text(con.screen, 8, 8, 35),
            "YOUR SCORE IS  " + digits + blanks(5 - static_cast<int>(digits.size())) + "POINTS !");
        EXPECT_EQ(con.screen.at(8, 23).attr, attribute(6, 3));
        const std::string text = c.text;
        const int len = static_cast<int>(text.size());
        EXPECT_EQ(row_text(con.screen, 10, 7, 36),
                  blanks(c.col - 7) + text + blanks(36 - (c.col + len) + 1));
        EXPECT_EQ(con.screen.at(10, c.col).attr, attribute(c.fg, 3));
        EXPECT_EQ(row_text(con.screen, 6, 6, 6), "\xC9");
        EXPECT_FALSE(p.keys_left());
    }
}

}  // namespace
}  // namespace quarn
