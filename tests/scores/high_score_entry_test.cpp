/*
 * Checks which scores earn a place on the high-score list, and what the entry step then asks,
 * shows and stores. The comparison rule is tested alone on tables in memory. The other tests put a
 * score file in a folder of their own, script the keys, and call the step directly with a
 * candidate. They then compare the screens presented at the prompts, the final screen and the
 * exact file bytes. File and keys must be in place before the call, since the step runs through to
 * its end within it.
 */
#include <gtest/gtest.h>

#include "console/scripted_platform.hpp"
#include "score_files.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using test::record;
using test::records;
using test::ScoreFolder;

// Positions 1 to 11 scored from `top` down in steps of 50: p1, p2, ...
std::vector<HighScoreEntry> list_from(float top) {
    std::vector<HighScoreEntry> out;
    // Eleven records, one more than the ten places compared, as a rewritten file holds.
    for (int i = 1; i <= 11; ++i)
        out.push_back({"p" + std::to_string(i), "", top - 50 * static_cast<float>(i - 1)});
    return out;
}

// The candidate must be strictly greater than at least one of the ten scores; an equal score earns
// nothing.
TEST(HighScoreQualification, CandidateMustBeatOneOfTheFirstTen) {
    struct Case {
        const char* name;
        std::vector<float> scores;  // positions 1 to n; the rest hold the empty entry
        float candidate;
        bool qualifies;
    };
    const std::vector<float> ten_to_450{900, 850, 800, 750, 700, 650, 600, 550, 500, 450};
    // If the eleventh place were compared, 0 would beat its -100 and qualify; the case expects a
    // refusal.
    std::vector<float> eleventh_low = ten_to_450;
    eleventh_low.push_back(-100);
    // Nine zeros and a tenth of -100: the candidate -50 loses to the zeros but beats the tenth,
    // and one beaten score is enough.
    std::vector<float> zeros_then_low(9, 0);
    zeros_then_low.push_back(-100);
    const Case cases[] = {
        {"equal to the tenth does not beat it", ten_to_450, 450, false},
        {"one more than the tenth", ten_to_450, 451, true},
        {"above the first", ten_to_450, 1010, true},
        {"empty list takes any score above 0", {}, 1, true},
        {"empty list refuses 0", {}, 0, false},
        {"the eleventh is never compared", eleventh_low, 0, false},
        {"negative against empty entries", {}, -50, false},
        {"negative against an equal score", {-50, -50}, -50, false},
        {"negative beating a lower score in the first ten", zeros_then_low, -50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HighScoreTable table;
        // Places beyond the given scores keep the default score 0, which is why an empty list
        // takes 1 and refuses 0 and -50.
        for (std::size_t i = 0; i < c.scores.size(); ++i) table.entries[i].score = c.scores[i];
        EXPECT_EQ(qualifies(table, c.candidate), c.qualifies);
    }
}

// The order of the members matters: the console refers to the platform, and the game is built from
// the console and the folder's path, so each must exist before the next.
struct EntryRun {
    ScoreFolder folder;
    ScriptedPlatform platform;
    Console con{platform};
    Game game{con, folder.path};

    // The final-score screen the entry writes below.
    EntryRun() { print_at(con.screen, 8, 8, 0, 3, "YOUR SCORE IS"); }
    Step check(Candidate candidate) {
        // A candidate is the two-player flag, the score and the winner's name. The name stays
        // empty for one player, who is asked for it.
        game.candidate = std::move(candidate);
        return check_high_score(game);
    }
    // The screen shown while the entry waited for its n-th key.
    const Screen& shown(std::size_t n) const { return platform.presented.at(n).screen; }
};

TEST(HighScoreEntry, ScoreThatDoesNotQualifyLeavesFileAndScreenAlone) {
    EntryRun run;
    // The tenth score is 1000 - 9 * 50 = 550, equal to the candidate. The bytes after the end mark
    // would be lost in a rewrite, so finding them again shows that none took place.
    const std::string bytes = records(list_from(1000)) + "\x1a junk after the end mark";
    run.folder.write("TOP.DAT", bytes);
    const Screen before = run.con.screen;
    EXPECT_EQ(run.check({false, 550, ""}), Step::ask_play_again);
    EXPECT_EQ(run.folder.read("TOP.DAT"), bytes);
    EXPECT_EQ(run.folder.names(), std::vector<std::string>{"TOP.DAT"});
    EXPECT_EQ(run.con.screen.cells, before.cells);
    // No screen was presented, so the step never stopped to wait for a key.
    EXPECT_TRUE(run.platform.presented.empty());
}

TEST(HighScoreEntry, MissingFileIsAnEmptyListThatTheAppendCreates) {
    EntryRun run;
    // Without a file the scores count as 0. A candidate of 0 does not beat them, and the check
    // alone must not create the file.
    EXPECT_EQ(run.check({false, 0, ""}), Step::ask_play_again);
    EXPECT_TRUE(run.folder.names().empty());

    // Enter at both prompts stores an empty name and date.
    run.platform.press(keys::enter).press(keys::enter);
    EXPECT_EQ(run.check({false, 10, ""}), Step::ask_play_again);
    std::string expected = record("", "", 10);
    // The new record and ten empty ones make up the eleven that are stored.
    for (int i = 0; i < 10; ++i) expected += record("", "", 0);
    // The new file is spelled Top.Dat, while a file already there as TOP.DAT is updated under its
    // own spelling.
    EXPECT_EQ(run.folder.read("Top.Dat"), expected);
}

TEST(HighScoreEntry, OnePlayerGivesNameAndDateAndTheListFollows) {
    EntryRun run;
    run.folder.write("TOP.DAT", records(list_from(900)));  // tenth 450, eleventh 400
    run.platform.after(1s).type("  ann Lee  ").press(keys::enter);
    run.platform.after(1s).type("01-02-93").press(keys::enter);
    EXPECT_EQ(run.check({false, 451, ""}), Step::ask_play_again);

    // Screen 0 belongs to the name prompt and screen 1 to the date prompt, one for each timed wait
    // in the script.
    const Screen& asking = run.shown(0);
    EXPECT_EQ(row_text(asking, 8, 8, 20), "YOUR SCORE IS");
    EXPECT_EQ(row_text(asking, 16, 15, 29), "CONGRATULATIONS");
    EXPECT_EQ(asking.at(16, 15).attr, attribute(2, 0));
    EXPECT_EQ(row_text(asking, 18, 8, 37), "YOU MADE THE HIGH SCORE LIST !");
    EXPECT_EQ(asking.at(18, 8).attr, attribute(6, 0));
    EXPECT_EQ(row_text(asking, 20, 10, 15), "NAME: ");
    EXPECT_EQ(asking.at(20, 10).attr, attribute(3, 0));
    EXPECT_EQ(asking.cursor, CursorShape::underline);
    const Screen& dating = run.shown(1);
    // The blanks typed around the name are still on the prompt line; they are trimmed before the
    // record is stored.
    EXPECT_EQ(row_text(dating, 20, 10, 26), "NAME:   ann Lee  ");
    EXPECT_EQ(row_text(dating, 21, 10, 25), "Date(01-01-93): ");
    EXPECT_EQ(dating.at(21, 10).attr, attribute(3, 0));

    // The list on a cleared screen: the new entry tenth, shown in capitals.
    const Screen& s = run.con.screen;
    EXPECT_EQ(row_text(s, 8, 8, 20), std::string(13, ' '));
    EXPECT_EQ(row_text(s, 5, 16, 26), "HIGH SCORES");
    EXPECT_EQ(row_text(s, 18, 1, 36), "    ANN LEE        01-02-93     451 ");
    std::vector<HighScoreEntry> kept = list_from(900);
    // 451 goes in ahead of the old tenth, 450, which becomes the eleventh, and the old eleventh,
    // 400, falls out.
    kept.insert(kept.begin() + 9, {"ann Lee", "01-02-93", 451});
    kept.pop_back();
    EXPECT_EQ(run.folder.read("TOP.DAT"), records(kept));
}

TEST(HighScoreEntry, TwoPlayerWinnerGivesTheDateAndIsStoredInCapitals) {
    EntryRun run;
    run.folder.write("TOP.DAT", records(list_from(400)));  // tenth -50
    run.platform.after(1s).type("5-5-93").press(keys::enter);
    // The winner's name is already known, so no name is asked for and the script holds just the
    // date. The twelve letters are cut to ten, on the screen and in the file.
    EXPECT_EQ(run.check({true, 420, "abcdefghijkl"}), Step::ask_play_again);

    const Screen& asking = run.shown(0);
    EXPECT_EQ(row_text(asking, 16, 10, 35), "CONGRATULATIONS ABCDEFGHIJ");
    EXPECT_EQ(asking.at(16, 10).attr, attribute(2, 0));
    // The name has its own colour: CONGRATULATIONS and a blank take columns 10 to 25, so it begins
    // at 26.
    EXPECT_EQ(asking.at(16, 26).attr, attribute(3, 0));
    EXPECT_EQ(row_text(asking, 18, 7, 36), "YOU MADE THE HIGH SCORE LIST !");
    EXPECT_EQ(asking.at(18, 7).attr, attribute(6, 0));
    EXPECT_EQ(row_text(asking, 20, 10, 25), "Date(01-01-93): ");
    EXPECT_EQ(asking.at(20, 10).attr, attribute(2, 0));

    EXPECT_EQ(row_text(run.con.screen, 9, 1, 36), "    ABCDEFGHIJ     5-5-93       420 ");
    std::vector<HighScoreEntry> kept = list_from(400);
    // 420 beats the first score, 400, and takes the top place; the old eleventh, -100, is dropped.
    kept.insert(kept.begin(), {"ABCDEFGHIJ", "5-5-93", 420});
    kept.pop_back();
    EXPECT_EQ(run.folder.read("TOP.DAT"), records(kept));
}

TEST(HighScoreEntry, TypedDoubleQuoteIsShownAsTypedAndStoredAsApostrophe) {
    EntryRun run;
    // A file of no bytes is an empty list, not a list cut short.
    run.folder.write("TOP.DAT", "");
    run.platform.after(1s).type("Jo \"Ace\"").press(keys::enter);
    run.platform.after(1s).type("1\"2").press(keys::enter);
    run.check({false, 300, ""});
    EXPECT_EQ(row_text(run.shown(1), 20, 10, 23), "NAME: Jo \"Ace\"");
    EXPECT_EQ(row_text(run.con.screen, 9, 1, 22), "    JO 'ACE'       1'2");
    // Fields are stored between double quotes, so a typed one would end its field early. The 19
    // characters stop inside the number 300, which leaves the rest of the line out of this
    // comparison.
    EXPECT_EQ(run.folder.read("TOP.DAT").substr(0, 19), "\"Jo 'Ace'\",\"1'2\",30");
}

}  // namespace
}  // namespace quarn
