// Whole runs through the high-score steps: keys in, screens and file bytes out.
#include <gtest/gtest.h>

#include "console/program_end.hpp"
#include "console/scripted_platform.hpp"
#include "score_files.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using test::records;
using test::ScoreFolder;

TEST(HighScoreGame, BreakAtTheNamePromptEndsTheRunWithoutWritingAFile) {
    ScoreFolder f;
    f.write("QDNUM.DAT", "7\r\n");
    f.write("TOP.DAT", "");
    ScriptedPlatform p;
    Console con(p);
    Game g(con, f.path);
    g.candidate = {false, 500, ""};
    p.after(1s).type("Jo").press(keys::ctrl_c).after(1s).type("x");
    try {
        run_game(g, Step::check_high_score);
        ADD_FAILURE() << "the run ended normally";
    } catch (const ProgramEnd& end) {
        EXPECT_NE(end.status, 0);
    }
    EXPECT_EQ(row_text(con.screen, 20, 10, 24), "NAME: Jo*Break*");
    EXPECT_EQ(row_text(con.screen, 21, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(f.read("QDNUM.DAT"), "7\r\n");
    EXPECT_EQ(f.read("TOP.DAT"), "");
}

}  // namespace
}  // namespace quarn
