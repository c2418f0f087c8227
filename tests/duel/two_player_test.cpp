#include "duel/two_player.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../data/temp_folder.hpp"
#include "console/scripted_platform.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// One countdown interval (18 PC clock ticks).
const Instant tick = TickTimer::ticks_to_time(18);

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// A whole two-player game on the scripted platform, with a bank whose verses all start with
// "IN", so that the right answer is known whichever verse is drawn.
struct DuelGame : ::testing::Test {
    TempFolder dir;  // the high-score and run-counter files of the whole-run tests
    ScriptedPlatform p;
    Console c{p};
    Game g{c, dir.path};

    DuelGame() {
        for (int id = 1; id <= 329; ++id)
            g.bank.slots[static_cast<std::size_t>(id)] = {static_cast<float>(id),
                                                          "VERSE " + std::to_string(id), "IN"};
    }

    // Both names, then the keys that pass the key-assignment and Bibles-ready screens.
    void enter(std::string_view first, std::string_view second) {
        p.type(first).press(keys::enter).type(second).press(keys::enter).type("xx");
    }

    // Drills that nobody claims, each menu answered with C a second after its time is up,
    // then the key that passes the game-over banner.
    void time_out_drills(int drills) {
        for (int i = 0; i < drills; ++i) p.after(101 * tick + 1s).type("c");
    }
    void pass_banner() { p.after(101 * tick + 1s).press(keys::f1); }

    // Runs the set-up and the drills until the game leaves or the script runs out (Step::end).
    Step run() {
        try {
            return two_player_setup(g);
        } catch (const ScriptExhausted&) {
            return Step::end;
        }
    }

    const Screen& screen() const { return c.screen; }
    std::string at(int row, int from, int to) const { return row_text(c.screen, row, from, to); }
    // The first screen shown that holds `text` on `row`.
    const Screen* shown(int row, std::string_view text) const {
        for (const PresentedScreen& ps : p.presented)
            if (row_text(ps.screen, row).find(text) != std::string::npos) return &ps.screen;
        return nullptr;
    }
};

TEST(DisplayName, FirstTenCharactersUpperCased) {
    struct Case {
        const char* name;
        std::string typed, shown;
    };
    const Case cases[] = {
        {"long name cut to ten", "abcdefghijkl", "ABCDEFGHIJ"},
        {"empty name shows as nothing", "", ""},
        {"short name whole, blanks kept", " ann b", " ANN B"},
        {"only a-z fold", "\x82t\xe9{z}", "\x82T\xe9{Z}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display_name(c.typed), c.shown);
    }
}

TEST_F(DuelGame, NamesShowAsTheirDisplayFormOnEveryScreen) {
    // Keys that come later, so that each screen is shown while it waits.
    p.type("abcdefghijkl").press(keys::enter).press(keys::enter);
    p.after(1s).type("x").after(1s).press(keys::f1);
    run();  // the first drill times out and its menu waits

    const Screen* keys = shown(18, "PRESS ANY KEY TO CONTINUE");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(row_text(*keys, 10, 1, 36), " ABCDEFGHIJ YOU PRESS  A  TO ANSWER!");
    EXPECT_EQ(row_text(*keys, 14, 1, 36), blanks(12) + "YOU PRESS  L  TO ANSWER!");
    EXPECT_EQ(keys->at(10, 24).attr, attribute(4, 7));
    EXPECT_EQ(keys->at(10, 2).attr, attribute(5, 0));

    const Screen* ready = shown(17, "PRESS ANY KEY FOR DRILL #1");
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(row_text(*ready, 12, 15, 28), "BIBLES READY ?");

    // The drill screen: scoreboard labels with the display names, score cells still empty.
    EXPECT_EQ(at(2, 10, 27), "DRILL # " + std::string(" 1 ") + blanks(7));
    EXPECT_EQ(at(2, 29, 38), "SCOREBOARD");
    EXPECT_EQ(at(5, 29, 34), "POINTS");
    EXPECT_EQ(at(8, 29, 38), "ABCDEFGHIJ");
    EXPECT_EQ(at(11, 28, 39), blanks(12));
    EXPECT_EQ(at(9, 28, 39), blanks(12));
    EXPECT_EQ(screen().at(4, 4).code, 201);
    EXPECT_EQ(screen().at(14, 40).code, 188);
    EXPECT_EQ(screen().at(10, 25).code, 187);
}

TEST_F(DuelGame, OnlyAAndLInEitherCaseClaimTheDrill) {
    struct Case {
        const char* name;
        const char* claim;
        int player;
    };
    const Case cases[] = {
        {"small a", "a", 1}, {"capital A", "A", 1}, {"small l", "l", 2}, {"capital L", "L", 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPlatform p;
        Console c{p};
        Game g{c};
        g.bank = this->g.bank;
        p.type("ann").press(keys::enter).type("bob").press(keys::enter).type("xx");
        // None of these ends the buzzer phase.
        p.after(2s).type("xq1 c").press(keys::enter).press(keys::backspace).press(keys::f1);
        p.press(keys::up).press(keys::esc);
        p.after(2s).type(k.claim);
        EXPECT_THROW(two_player_setup(g), ScriptExhausted);
        // The answer phase names the claimant; the countdown goes on from the 97 last shown.
        const Screen* answering = nullptr;
        for (const PresentedScreen& ps : p.presented)
            if (row_text(ps.screen, 19).find("ENTER THE FIRST WORD") != std::string::npos) {
                answering = &ps.screen;
                break;
            }
        ASSERT_NE(answering, nullptr);
        EXPECT_EQ(row_text(*answering, 17, 18, 20), k.player == 1 ? "ANN" : "BOB");
        EXPECT_EQ(answering->at(17, 18).attr, attribute(2, 0));
        EXPECT_EQ(row_text(*answering, 19, 6, 38), "ENTER THE FIRST WORD OF THE VERSE");
        EXPECT_EQ(row_text(*answering, 16), blanks(40));
        EXPECT_EQ(row_text(*answering, 18), blanks(40));
        EXPECT_EQ(row_text(*answering, 6, 30, 33), " 97 ");
        // Nothing typed: the claimant's time runs out, and only the claimant pays.
        EXPECT_EQ(g.duel.scores[static_cast<std::size_t>(k.player - 1)], -50);
        EXPECT_EQ(g.duel.scores[static_cast<std::size_t>(2 - k.player)], 0);
    }
}

TEST_F(DuelGame, BuzzerScreenShowsTheVerseAndBothPlayersInstructions) {
    enter("ann", "bob");
    run();
    const Screen* s = shown(16, "PLAYER 1 PRESS A WHEN YOU FIND THE VERSE");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(row_text(*s, 18), "PLAYER 2 PRESS L WHEN YOU FIND THE VERSE");
    EXPECT_EQ(row_text(*s, 6, 6, 11), "VERSE ");
    EXPECT_EQ(s->at(6, 6).attr, attribute(0, 3));
    EXPECT_EQ(s->at(16, 8).attr, attribute(6, 0));
    EXPECT_EQ(s->at(16, 16).attr, attribute(4, 0));
    EXPECT_EQ(s->at(18, 8).attr, attribute(2, 0));
    EXPECT_EQ(s->at(18, 16).attr, attribute(3, 0));
    EXPECT_EQ(s->at(18, 1).attr, attribute(7, 0));
}

TEST_F(DuelGame, TheOtherPlayersKeyAfterTheBuzzStartsTheAnswer) {
    enter("ann", "bob");
    p.after(2s).type("al").press(keys::enter);
    run();
    EXPECT_EQ(at(12, 6, 7), "L ");
    EXPECT_EQ(screen().at(12, 6).attr, attribute(15, 1));
    EXPECT_EQ(at(16, 12, 31), "CORRECT ANSWER IS IN");
    EXPECT_EQ(screen().at(16, 30).attr, attribute(6, 0));
    EXPECT_EQ(at(18, 13, 31), "YOU LOOSE 50 POINTS");
    EXPECT_EQ(screen().at(18, 23).attr, attribute(4, 0));
    EXPECT_EQ(at(9, 30, 33), "-50 ");
    EXPECT_EQ(screen().at(9, 30).attr, attribute(0, 3));
    EXPECT_EQ(at(12, 30, 33), blanks(4));  // player 2's score never changed
    EXPECT_EQ(g.duel.scores[0], -50);
    EXPECT_EQ(g.duel.scores[1], 0);
    EXPECT_EQ(at(17, 7, 39), blanks(33));  // the name is gone
    EXPECT_EQ(at(19, 6, 39), blanks(34));  // and the request line
    EXPECT_EQ(at(21, 10, 33), "press  C  for next drill");
}

TEST_F(DuelGame, CorrectAnswerScoresTheNumberLastShown) {
    struct Case {
        const char* name;
        Instant buzz;  // from the start of the first drill, whose first tick comes after one
                       // interval
        const char* shown;
        float scored;
    };
    const Case cases[] = {
        {"before the first tick", 1ms, " 101 ", 101},
        {"while 57 is shown", 44 * tick + tick / 2, " 57 ", 57},
        {"while 1 is shown", 100 * tick + tick / 2, " 1 ", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPlatform p;
        Console c{p};
        Game g{c};
        g.bank = this->g.bank;
        p.type("ann").press(keys::enter).type("bob").press(keys::enter).type("xx");
        p.after(k.buzz).type("lin").press(keys::enter);
        EXPECT_THROW(two_player_setup(g), ScriptExhausted);
        EXPECT_EQ(row_text(c.screen, 16, 18, 24), "CORRECT");
        EXPECT_EQ(c.screen.at(16, 18).attr, attribute(20, 0));
        const std::string gap = std::string(k.shown) + blanks(5 - int(std::string(k.shown).size()));
        EXPECT_EQ(row_text(c.screen, 18, 11, 31), "YOU SCORED" + gap + "POINTS");
        EXPECT_EQ(c.screen.at(18, 22).attr, attribute(11, 0));
        EXPECT_EQ(g.duel.scores[1], k.scored);
        EXPECT_EQ(g.duel.scores[0], 0);
        EXPECT_EQ(row_text(c.screen, 12, 30, 29 + int(std::string(k.shown).size())), k.shown);
        EXPECT_EQ(row_text(c.screen, 12, 6, 8), "IN ");  // the answer stays visible
        EXPECT_EQ(c.timer.state(), TickTimer::State::held);
    }
}

TEST_F(DuelGame, NobodyBuzzingEndsWithTimeUpWhenZeroIsShown) {
    enter("ann", "bob");
    // Arrives with the tick that shows 0: too late to claim; the menu drops it.
    p.after(101 * tick).type("a");
    run();
    EXPECT_EQ(at(6, 30, 32), " 0 ");
    EXPECT_EQ(g.duel.points, -1);
    EXPECT_EQ(at(17, 1, 40), blanks(15) + "TIME IS UP" + blanks(15));
    EXPECT_EQ(at(16, 1, 40), blanks(40));
    EXPECT_EQ(at(18, 1, 40), blanks(40));
    EXPECT_EQ(at(19, 1, 40), blanks(40));
    EXPECT_EQ(at(9, 30, 33), blanks(4));
    EXPECT_EQ(at(12, 30, 33), blanks(4));
    EXPECT_EQ(at(22, 10, 26), "press  Q  to quit");
    EXPECT_FALSE(p.keys_left());
    EXPECT_EQ(c.timer.state(), TickTimer::State::held);
}

TEST_F(DuelGame, TimeRunningOutWhileAnsweringCostsFifty) {
    enter("ann", "bob");
    // Player 2 claims while 3 is shown, types two letters and stops.
    p.after(98 * tick + tick / 2).type("lxy");
    run();
    EXPECT_EQ(at(6, 30, 32), " 0 ");
    EXPECT_EQ(at(16, 1, 40), blanks(16) + "TIME IS UP" + blanks(14));
    EXPECT_EQ(at(18, 13, 31), "YOU LOOSE 50 POINTS");
    EXPECT_EQ(at(12, 30, 33), "-50 ");
    EXPECT_EQ(g.duel.scores[1], -50);
    EXPECT_EQ(at(12, 6, 8), "XY ");
    EXPECT_EQ(at(17, 1, 40), blanks(40));  // no expected word, no name
}

TEST_F(DuelGame, MenuKeysLeaveTheGame) {
    struct Case {
        const char* name;
        const char* key;
        Step next;
    };
    const Case cases[] = {{"Q quits", "q", Step::exit_sequence},
                          {"N starts a new game", "N", Step::start_new_game}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPlatform p;
        Console c{p};
        Game g{c};
        g.bank = this->g.bank;
        p.type("ann").press(keys::enter).type("bob").press(keys::enter).type("xx");
        p.after(1s).type("ain").press(keys::enter).type("x").type(k.key);
        EXPECT_EQ(two_player_setup(g), k.next);
        EXPECT_EQ(g.duel.scores[0], 100);
    }
}

TEST_F(DuelGame, AClaimTypedWithTheMenusCClaimsTheNextDrillAtOnce) {
    struct Case {
        const char* name;
        Instant menu_answered;  // after the first drill's outcome
        float scored;
    };
    // Within one interval of the last tick, drill 2 starts without a remembered tick; later,
    // the tick remembered over the menu comes as soon as drill 2 starts and shows 100.
    const Case cases[] = {{"menu answered at once", 0s, 101}, {"menu answered later", 2s, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPlatform p;
        Console c{p};
        Game g{c};
        g.bank = this->g.bank;
        p.type("ann").press(keys::enter).type("bob").press(keys::enter).type("xx");
        p.after(1s).type("ain").press(keys::enter);
        p.after(k.menu_answered).type("clin").press(keys::enter);
        EXPECT_THROW(two_player_setup(g), ScriptExhausted);
        EXPECT_EQ(row_text(c.screen, 2, 18, 20), " 2 ");
        EXPECT_EQ(g.duel.scores[0], 100);
        EXPECT_EQ(g.duel.scores[1], k.scored);
        EXPECT_EQ(row_text(c.screen, 16, 18, 24), "CORRECT");
    }
}

// Ten drills: the first claimed and answered right by player 1, the others timed out. From the
// second drill on, the tick remembered over the menu comes at once, so a drill's time is up 100
// intervals after it starts; each menu's C comes one interval after that.
TEST_F(DuelGame, TenDrillsAskTenVersesAndDrillTenGoesStraightToTheBanner) {
    enter("ann", "bob");
    p.after(1s).type("ain").press(keys::enter).after(1s).type("c");
    for (int drill = 2; drill <= 9; ++drill) p.after(101 * tick).type("c");
    p.after(101 * tick).after(1s).press(keys::f1);  // passes the banner

    EXPECT_EQ(run(), Step::check_high_score);

    std::set<std::string> references;
    for (const PresentedScreen& ps : p.presented)
        if (row_text(ps.screen, 16).starts_with("PLAYER 1 PRESS A"))
            references.insert(row_text(ps.screen, 6, 6, 24));
    EXPECT_EQ(references.size(), 10u);
    EXPECT_EQ(g.used.size(), 9u);
    EXPECT_EQ(std::set<float>(g.used.begin(), g.used.end()).size(), 9u);

    const Screen* banner = shown(20, "QUARN DRILL IS OVER");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(row_text(*banner, 2, 18, 21), " 10 ");
    EXPECT_EQ(row_text(*banner, 17, 16, 25), "TIME IS UP");
    EXPECT_EQ(row_text(*banner, 20, 13, 33), " QUARN DRILL IS OVER ");
    EXPECT_EQ(banner->at(20, 13).attr, attribute(4, 7));
    EXPECT_EQ(row_text(*banner, 21), blanks(40));  // no menu
    EXPECT_EQ(row_text(*banner, 22, 7, 38), " PRESS ANY KEY FOR FINAL SCORES ");
    EXPECT_EQ(row_text(*banner, 23), blanks(40));
    EXPECT_EQ(row_text(*banner, 9, 30, 33), " 100");

    EXPECT_EQ(at(7, 16, 26), "FINAL SCORE");
    EXPECT_EQ(g.candidate.score, 100);
    EXPECT_EQ(g.candidate.name, "ann");
}

TEST_F(DuelGame, ASecondGameStartsFromNothingWithNewNames) {
    enter("ann", "bob");
    p.after(1s).type("ain").press(keys::enter).type("n");
    ASSERT_EQ(run(), Step::start_new_game);
    g.used.clear();  // as the new-game step does

    enter("cy", "di");
    p.after(1s).type("lx").press(keys::enter);
    run();
    EXPECT_EQ(at(2, 18, 20), " 1 ");
    EXPECT_EQ(at(8, 29, 38), "CY        ");
    EXPECT_EQ(at(11, 29, 38), "DI        ");
    EXPECT_EQ(at(9, 30, 33), blanks(4));
    EXPECT_EQ(at(12, 30, 33), "-50 ");
    EXPECT_EQ(g.duel.scores[0], 0);
    EXPECT_EQ(g.duel.drill, 1);
}

TEST_F(DuelGame, FinalScoresChooseTheStrictWinner) {
    struct Case {
        const char* name;
        float first, second;
        Step next;
        float candidate_score;
        const char* candidate_name;
    };
    const Case cases[] = {
        {"first player ahead", 420, 310, Step::check_high_score, 420, "abcdefghijkl"},
        {"second player ahead", 310, 420, Step::check_high_score, 420, "Bo b"},
        {"both below zero", -50, -100, Step::check_high_score, -50, "abcdefghijkl"},
        {"a tie has no winner", 0, 0, Step::ask_play_again, 0, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedPlatform p;
        Console c{p};
        Game g{c};
        g.duel.names = {"abcdefghijkl", "Bo b"};
        g.duel.scores = {k.first, k.second};
        g.candidate = Candidate{false, 999, "stale"};
        p.press(keys::f1);
        EXPECT_EQ(show_two_player_final(g), k.next);
        EXPECT_EQ(g.candidate.score, k.candidate_score);
        EXPECT_EQ(g.candidate.name, k.candidate_name);
        EXPECT_EQ(g.candidate.two_player, k.next == Step::check_high_score);
        EXPECT_EQ(row_text(c.screen, 9, 14, 23), "ABCDEFGHIJ");
        EXPECT_EQ(row_text(c.screen, 11, 14, 23), "BO B      ");
        const auto number_shown = [&](int row, float value) {
            const std::string text = format_number(value) + " ";
            return row_text(c.screen, row, 24, 23 + static_cast<int>(text.size())) == text;
        };
        EXPECT_TRUE(number_shown(9, k.first));
        EXPECT_TRUE(number_shown(11, k.second));
        EXPECT_EQ(c.screen.at(9, 24).attr, attribute(4, 3));
        EXPECT_EQ(c.screen.at(11, 14).attr, attribute(0, 3));
        EXPECT_EQ(c.screen.at(5, 10).code, 201);
        EXPECT_EQ(c.screen.at(14, 32).code, 188);
        EXPECT_EQ(row_text(c.screen, 20), blanks(40));  // below the frame, for what follows
    }
}

TEST_F(DuelGame, ChoosingTwoPlayersFromTheTitleLeadsToTheGameWithTheSuppliedVerses) {
    const std::filesystem::path data = std::filesystem::path(QUARN_SOURCE_DIR) / "data";
    for (const char* name : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"})
        std::filesystem::copy_file(data / name, dir.path / name);
    const std::string counter = dir.read("QDNUM.DAT");
    p.type("xx2");
    enter("ann", "bob");
    p.after(101 * tick + 1s).type("q");

    EXPECT_EQ(run_game(g), 0);
    const Screen* drill = shown(16, "PLAYER 1 PRESS A");
    ASSERT_NE(drill, nullptr);
    // The shown reference (as far as its line goes) opens a reference of the verse bank.
    std::string reference = row_text(*drill, 6, 6, 24);
    reference.erase(reference.find_last_not_of(' ') + 1);
    EXPECT_FALSE(reference.empty());
    EXPECT_NE(dir.read("Quarn.Dat").find(",\"" + reference), std::string::npos);
    EXPECT_EQ(row_text(screen(), 19, 23, 39), "BIBLE QUARN DRILL");
    EXPECT_GT(dir.read("QDNUM.DAT").size(), counter.size());  // the exit sequence ran
}

TEST_F(DuelGame, AQualifyingWinnerIsCongratulatedAndStoredByDisplayName) {
    std::string low_list;
    for (int i = 0; i < 11; ++i) low_list += "\"X\",\"\",50\r\n";
    dir.write("TOP.DAT", low_list);
    dir.write("QDNUM.DAT", "7\r\n");
    enter("abcdefghijkl", "bob");
    p.after(1s).type("ain").press(keys::enter).after(1s).type("c");
    time_out_drills(8);
    pass_banner();
    p.after(1s).type("01-01-93").press(keys::enter).after(1s).type("n");

    EXPECT_EQ(run_game(g, Step::two_player_setup), 0);
    const Screen* congratulated = shown(16, "CONGRATULATIONS");
    ASSERT_NE(congratulated, nullptr);
    EXPECT_EQ(row_text(*congratulated, 16, 10, 35), "CONGRATULATIONS ABCDEFGHIJ");
    EXPECT_EQ(row_text(*congratulated, 7, 16, 26), "FINAL SCORE");  // still above it
    EXPECT_TRUE(dir.read("TOP.DAT").starts_with("\"ABCDEFGHIJ\",\"01-01-93\",100\r\n"));
}

TEST_F(DuelGame, ATiePassesTheHighScoreCheckOver) {
    // Both players' 0 would beat these, so a check on a tie would ask for an entry.
    std::string negative_list;
    for (int i = 0; i < 11; ++i) negative_list += "\"X\",\"\",-100\r\n";
    dir.write("TOP.DAT", negative_list);
    dir.write("QDNUM.DAT", "7\r\n");
    g.candidate = Candidate{true, 300, "an earlier winner"};
    enter("ann", "bob");
    time_out_drills(9);
    pass_banner();
    p.after(1s).type("n");

    EXPECT_EQ(run_game(g, Step::two_player_setup), 0);
    const Screen* asked = shown(22, "PLAY AGAIN? Y OR N");
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(row_text(*asked, 7, 16, 26), "FINAL SCORE");
    EXPECT_EQ(row_text(*asked, 9, 14, 26), "ANN        0 ");
    EXPECT_EQ(row_text(*asked, 11, 14, 26), "BOB        0 ");
    EXPECT_EQ(row_text(*asked, 16), blanks(40));
    EXPECT_EQ(shown(16, "CONGRATULATIONS"), nullptr);
    EXPECT_EQ(dir.read("TOP.DAT"), negative_list);
}

}  // namespace
}  // namespace quarn
