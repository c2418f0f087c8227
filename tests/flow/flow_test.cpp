// Whole-run scenarios of the start-up, new-game, play-again and exit steps: keys in, screens
// and data files out.
#include <gtest/gtest.h>

#include "../data/temp_folder.hpp"
#include "base/program_end.hpp"
#include "console/scripted_platform.hpp"
#include "data/run_counter.hpp"
#include "flow/steps.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// A data folder seeded with the supplied verse bank and the given run-counter file.
struct GameRun {
    explicit GameRun(const std::string& counter_file = "5\r\n") {
        const std::filesystem::path data = std::filesystem::path(QUARN_SOURCE_DIR) / "data";
        std::filesystem::copy_file(data / "Quarn.Dat", dir.path / "Quarn.Dat");
        std::filesystem::copy_file(data / "TOP.DAT", dir.path / "TOP.DAT");
        dir.write("QDNUM.DAT", counter_file);
    }
    const Screen& last_screen() const { return p.presented.back().screen; }

    TempFolder dir;
    ScriptedPlatform p;
    Console con{p};
    Game g{con, dir.path};
};

// The screen shown while the game waited at `time`.
const Screen& shown_at(const ScriptedPlatform& p, Instant time) {
    for (const PresentedScreen& s : p.presented)
        if (s.time == time) return s.screen;
    ADD_FAILURE() << "nothing shown at " << time.count();
    return p.presented.back().screen;
}

bool blank_but(const Screen& s, int keep_row) {
    for (int r = 1; r <= screen_rows; ++r)
        if (r != keep_row && row_text(s, r) != std::string(screen_cols, ' ')) return false;
    return true;
}

TEST(Flow, EscOnTheInstructionsPageEndsWithTheClosingLine) {
    GameRun run;
    run.p.type("x").after(1s).press(keys::esc);
    EXPECT_EQ(run_game(run.g), 0);

    const Screen& page = shown_at(run.p, 0s);
    struct Line {
        int row;
        const char* text;
    };
    for (const Line& l : {Line{2, "BIBLE QUARN DRILL is based on the "},
                          Line{8, "1 or 2 players.  Points are awarded"},
                          Line{11, "the verse, enter in the first word "},
                          Line{15, "need your Bible.  Verses and words"},
                          Line{20, "learn more about the Bible!"}}) {
        SCOPED_TRACE(l.row);
        const std::string text = l.text;
        EXPECT_EQ(row_text(page, l.row, 5, 4 + static_cast<int>(text.size())), text);
        EXPECT_EQ(page.at(l.row, 5).attr, attribute(0, 3));
    }
    EXPECT_EQ(row_text(page, 6, 5, 39), std::string(35, ' '));
    EXPECT_EQ(page.at(1, 3).code, 201);  // the frame's corners
    EXPECT_EQ(page.at(21, 40).code, 188);
    EXPECT_EQ(row_text(page, 23, 9, 35), " PRESS ANY KEY TO CONTINUE ");
    EXPECT_EQ(page.at(23, 9).attr, attribute(7, 1));

    // The closing line alone, held a second before the program ends.
    const Screen& end = run.last_screen();
    EXPECT_EQ(row_text(end, 19), "   I HOPE YOU ENJOYED BIBLE QUARN DRILL ");
    EXPECT_EQ(end.at(19, 4).attr, attribute(7, 0));
    EXPECT_EQ(end.at(19, 21).attr, attribute(7, 0));
    EXPECT_EQ(end.at(19, 23).attr, attribute(4, 0));
    EXPECT_EQ(end.at(19, 39).attr, attribute(4, 0));
    EXPECT_TRUE(blank_but(end, 19));
    EXPECT_EQ(run.p.now() - run.p.presented.back().time, 1s);

    // No game was started: the value read is stored again.
    EXPECT_EQ(run.dir.read("QDNUM.DAT"), "5\r\n5\r\n");
}

TEST(Flow, ThePlayerCountQuestionTakesOnlyOneTwoOrEsc) {
    GameRun run;
    // The second key typed on the title screen ends the instructions wait at once.
    run.p.type("ab").after(1s).type("3a\r ").press(keys::up).after(1s).press(keys::esc);
    EXPECT_EQ(run_game(run.g), 0);

    const Screen& question = shown_at(run.p, 0s);
    EXPECT_EQ(row_text(question, 10, 8, 33), "HOW MANY PLAYERS, 1 OR 2 ?");
    EXPECT_EQ(question.at(10, 8).attr, attribute(1, 3));
    EXPECT_EQ(question.at(9, 4).code, 201);
    EXPECT_EQ(shown_at(run.p, 1s).cells, question.cells);  // the other keys changed nothing

    // Esc at the first game's question still counts that game.
    EXPECT_EQ(run.dir.read("QDNUM.DAT"), "5\r\n6\r\n");
    EXPECT_EQ(run.g.rng.state() >> 8, 0x4018u);  // reseeded with 6
}

TEST(Flow, EachPlayerCountAnswerStartsAGameOfItsMode) {
    // Each game is left by N at its first menu: the one-player game after an empty answer,
    // the two-player game after its names, its two screens and an empty answer to a claim.
    GameRun run("0\r\n");
    run.p.type("xy")
        .after(1s)
        .type("1")
        .after(1s)
        .type("k\rn2")
        .after(1s)
        .type("ann\rbob\rxxa\rn")
        .press(keys::esc);
    EXPECT_EQ(run_game(run.g), 0);
    EXPECT_EQ(row_text(shown_at(run.p, 1s), 12, 15, 27), "BIBLE READY ?");
    EXPECT_EQ(row_text(shown_at(run.p, 2s), 11, 7, 14), "PLAYER 1");
    EXPECT_EQ(run.dir.read("QDNUM.DAT"), "0\r\n3\r\n");
}

TEST(Flow, ThreeGamesThenNoStoresTheStartValuePlusThree) {
    // The games themselves are not played here: after each game's player count, the
    // play-again step runs where a finished game hands over to it.
    GameRun run("3\r\n7\r\n5\r\n");
    run.p.type("x").type("y");
    EXPECT_EQ(title_screen(run.g), Step::load_and_instruct);
    EXPECT_EQ(load_and_instruct(run.g), Step::start_new_game);
    EXPECT_EQ(run.g.run_counter, 5);

    run.p.type("1");
    EXPECT_EQ(start_new_game(run.g), Step::one_player_game);
    run.g.used = {1, 2, 3};
    run.p.after(1s).press(keys::esc).press(keys::enter).type("y2");
    EXPECT_EQ(ask_play_again(run.g), Step::start_new_game);
    const Screen& asked = shown_at(run.p, 0s);
    EXPECT_EQ(row_text(asked, 22, 12, 29), "PLAY AGAIN? Y OR N");
    EXPECT_EQ(asked.at(22, 12).attr, attribute(2, 0));
    EXPECT_EQ(row_text(asked, 10, 8, 33), "HOW MANY PLAYERS, 1 OR 2 ?");  // left above it

    EXPECT_EQ(start_new_game(run.g), Step::two_player_setup);
    EXPECT_TRUE(run.g.used.empty());
    run.p.type("Y1");
    EXPECT_EQ(ask_play_again(run.g), Step::start_new_game);
    EXPECT_EQ(start_new_game(run.g), Step::one_player_game);
    EXPECT_EQ(run.g.run_counter, 8);

    run.p.type("qn");
    EXPECT_EQ(run_game(run.g, Step::ask_play_again), 0);
    EXPECT_EQ(run.dir.read("QDNUM.DAT"), "3\r\n7\r\n5\r\n8\r\n");
    EXPECT_FALSE(run.p.keys_left());
}

TEST(Flow, ServedGamesClaimTheFoldersNextCounterAndAppendNothingAtExit) {
    GameRun a;
    ScriptedPlatform other_page;
    Console other_con{other_page};
    Game b{other_con, a.dir.path};  // another page's game in the same folder
    const Classroom room;
    a.g.classroom = b.classroom = &room;
    a.p.type("xy1");
    other_page.type("xy1");
    for (Game* g : {&a.g, &b}) {
        EXPECT_EQ(title_screen(*g), Step::load_and_instruct);
        EXPECT_EQ(load_and_instruct(*g), Step::start_new_game);
        EXPECT_EQ(g->run_counter, 5);  // both read the same value at start-up
    }
    EXPECT_EQ(start_new_game(a.g), Step::one_player_game);
    EXPECT_EQ(start_new_game(b), Step::one_player_game);
    EXPECT_EQ(a.g.run_counter, 6);
    EXPECT_EQ(b.run_counter, 7);
    EXPECT_EQ(a.g.rng.state() >> 8, 0x4018u);  // seeded with 6
    EXPECT_EQ(b.rng.state() >> 8, 0x401Cu);    // and with 7
    RandomGenerator rng_a = a.g.rng, rng_b = b.rng;
    EXPECT_NE(pick_verse(a.g.bank, a.g.used, rng_a).id, pick_verse(b.bank, b.used, rng_b).id);

    // A terminal game ends meanwhile; then a's next game and a's exit.
    save_run_counter(a.dir.path, 2);
    a.g.used = {1, 2};
    a.p.type("2").press(keys::esc);
    EXPECT_EQ(start_new_game(a.g), Step::two_player_setup);
    EXPECT_TRUE(a.g.used.empty());
    EXPECT_EQ(a.g.run_counter, 10);
    EXPECT_EQ(start_new_game(a.g), Step::exit_sequence);
    EXPECT_EQ(run_game(a.g, Step::exit_sequence), 0);
    EXPECT_EQ(a.dir.read("QDNUM.DAT"), "5\r\n6\r\n7\r\n9\r\n10\r\n11\r\n");
}

TEST(Flow, AMissingVerseBankGivesTheFatalErrorReport) {
    GameRun run;
    std::filesystem::remove(run.dir.path / "Quarn.Dat");
    // Keys typed before the report are dropped; only a later one ends it.
    run.p.type("x").type("zz").after(2s).type("k");
    try {
        run_game(run.g);
        ADD_FAILURE() << "ended normally";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 1);
    }
    // The report's line names the folder and wraps at 40 columns; the title screen ended at
    // row 21, and the report scrolled it up by one row for each of the line's rows.
    const std::string line = "File not found (reading Quarn.Dat in " + run.dir.path.string() + ")";
    const int rows = static_cast<int>(line.size() + screen_cols - 1) / screen_cols;
    const Screen& report = shown_at(run.p, 0s);
    EXPECT_EQ(row_text(report, 21 - rows, 9, 33), "PRESS ANY KEY TO CONTINUE");
    std::string shown;
    for (int row = 23 - rows; row <= 22; ++row) shown += row_text(report, row);
    EXPECT_EQ(shown, line + std::string(rows * screen_cols - line.size(), ' '));
    EXPECT_EQ(row_text(report, 23), std::string(screen_cols, ' '));
    EXPECT_EQ(row_text(report, 24, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(run.p.now(), 2s);
    EXPECT_FALSE(run.p.keys_left());
    EXPECT_EQ(run.dir.read("QDNUM.DAT"), "5\r\n");
}

// A folder where nothing can be saved (here a list far too large to be one) is said before the
// first drill, with the reason; the player plays on without saving, or leaves.
TEST(Flow, NothingSavableIsSaidAtTheStartAndThePlayerChooses) {
    for (const bool plays_on : {true, false}) {
        SCOPED_TRACE(plays_on ? "plays on" : "leaves");
        GameRun run;
        std::filesystem::resize_file(run.dir.path / "TOP.DAT", std::uintmax_t{1} << 30);
        run.p.type("x").after(1s).type("q").after(1s);
        if (plays_on)
            run.p.type("p").after(1s).type("x").after(1s).press(keys::esc);
        else
            run.p.press(keys::esc);
        EXPECT_EQ(run_game(run.g), 0);

        const Screen& told = shown_at(run.p, 0s);
        EXPECT_EQ(row_text(told, 2), "NOTHING CAN BE SAVED IN THIS FOLDER:    ");
        const std::string line =
            "File too large (appending to TOP.DAT in " + run.dir.path.string() + ")";
        EXPECT_EQ(row_text(told, 4).substr(0, 40), line.substr(0, 40));
        EXPECT_EQ(row_text(told, 20, 1, 23), "P = PLAY WITHOUT SAVING");
        EXPECT_EQ(row_text(told, 21, 1, 11), "ESC = LEAVE");
        EXPECT_EQ(shown_at(run.p, 1s).cells, told.cells);  // q changed nothing
        if (plays_on) {
            EXPECT_EQ(row_text(shown_at(run.p, 2s), 23, 9, 35), " PRESS ANY KEY TO CONTINUE ");
            EXPECT_EQ(row_text(shown_at(run.p, 3s), 10, 8, 33), "HOW MANY PLAYERS, 1 OR 2 ?");
        }
        EXPECT_EQ(row_text(run.last_screen(), 19), "   I HOPE YOU ENJOYED BIBLE QUARN DRILL ");
        // Nothing was written: no run counter, no list.
        EXPECT_EQ(run.dir.read("QDNUM.DAT"), "5\r\n");
        EXPECT_EQ(std::filesystem::file_size(run.dir.path / "TOP.DAT"), std::uintmax_t{1} << 30);
        // A finished game goes straight to the play-again question.
        run.g.candidate = {false, 999, ""};
        EXPECT_EQ(check_high_score(run.g), Step::ask_play_again);
    }
}

}  // namespace
}  // namespace quarn
