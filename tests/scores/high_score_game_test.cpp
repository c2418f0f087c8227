// Whole runs through the high-score steps: keys in, screens and file bytes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "base/program_end.hpp"
#include "console/scripted_platform.hpp"
#include "data/results_file.hpp"
#include "flow/steps.hpp"
#include "score_files.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using test::record;
using test::records;
using test::ScoreFolder;

const Instant interval = TickTimer::ticks_to_time(18);

// A folder for a whole run: a verse bank whose every verse starts with AMEN, so the script
// can answer whatever is drawn, the run counter at 4, and the given high-score file.
struct WholeRun {
    ScoreFolder f;
    ScriptedPlatform p;
    Console con{p};
    Game g{con, f.path};

    // `one_player`: the script of a whole one-player game; else none yet.
    explicit WholeRun(const std::string& top, bool one_player = true) {
        std::string bank;
        for (int id = 1; id <= 329; ++id)
            bank += std::to_string(id) + ",\"Ref " + std::to_string(id) + "\",\"AMEN\"\r\n";
        f.write("Quarn.Dat", bank);
        f.write("QDNUM.DAT", "4\r\n");
        f.write("TOP.DAT", top);
        if (!one_player) return;
        // Title, instructions, one player, Bible ready; drill k is answered half an interval
        // after its tick k - 1, so it scores 102 - k and the game 965; then the banner key.
        p.type("xy1k");
        for (int k = 1; k <= 10; ++k) {
            p.after((k - 1) * interval + interval / 2).type("amen\r");
            if (k < 10) p.type("c");
        }
        p.after(1s).type("z");
    }
    // The screen shown while the run waited where `at` first held.
    const Screen& shown(const std::function<bool(const Screen&)>& at) const {
        const auto it = std::find_if(p.presented.begin(), p.presented.end(),
                                     [&](const PresentedScreen& s) { return at(s.screen); });
        if (it == p.presented.end()) throw std::runtime_error("no such screen was shown");
        return it->screen;
    }
    static std::function<bool(const Screen&)> text_at(int r, int col, std::string text) {
        return [=](const Screen& s) {
            return row_text(s, r, col, col + static_cast<int>(text.size()) - 1) == text;
        };
    }
};

// The list of the last rewrite, 1010 down to 900, with a gap at 965 for the game's score.
std::vector<HighScoreEntry> standing_list() {
    std::vector<HighScoreEntry> out;
    for (float score : {1010, 1000, 990, 980, 960, 950, 940, 930, 920, 910, 900})
        out.push_back({"p" + format_number(score).substr(1), "1-1-93", score});
    return out;
}

TEST(HighScoreGame, QualifyingOnePlayerGameEntersTheListAndAsksToPlayAgain) {
    WholeRun run(records(standing_list()));
    run.p.after(1s).type("  Ruth ann ").press(keys::enter);
    run.p.after(1s).type("22-12-26").press(keys::enter);
    run.p.after(1s).type("n");
    EXPECT_EQ(run_game(run.g), 0);

    const Screen& naming = run.shown(WholeRun::text_at(20, 10, "NAME: "));
    EXPECT_EQ(row_text(naming, 8, 8, 35), "YOUR SCORE IS  965  POINTS !");
    EXPECT_EQ(row_text(naming, 10, 16, 27), "EXCELLENT !!");
    EXPECT_EQ(row_text(naming, 16),
              std::string(14, ' ') + "CONGRATULATIONS" + std::string(11, ' '));
    EXPECT_EQ(naming.at(16, 15).attr, attribute(2, 0));
    EXPECT_EQ(row_text(naming, 18), std::string(7, ' ') + "YOU MADE THE HIGH SCORE LIST !   ");
    EXPECT_EQ(naming.at(18, 8).attr, attribute(6, 0));
    EXPECT_EQ(naming.cursor, CursorShape::underline);

    const Screen& dating = run.shown(WholeRun::text_at(21, 10, "Date(01-01-93): "));
    EXPECT_EQ(row_text(dating, 20, 10, 26), "NAME:   Ruth ann ");
    EXPECT_EQ(dating.at(21, 10).attr, attribute(3, 0));

    const Screen& asking = run.shown(WholeRun::text_at(22, 12, "PLAY AGAIN? Y OR N"));
    EXPECT_EQ(asking.at(22, 12).attr, attribute(2, 0));
    EXPECT_EQ(asking.cursor, CursorShape::hidden);
    EXPECT_EQ(row_text(asking, 5, 16, 26), "HIGH SCORES");
    EXPECT_EQ(row_text(asking, 8), std::string(40, ' '));  // the final-score box is gone
    EXPECT_EQ(row_text(asking, 12, 1, 36), "    P980           1-1-93       980 ");
    EXPECT_EQ(row_text(asking, 13, 1, 36), "    RUTH ANN       22-12-26     965 ");
    EXPECT_EQ(row_text(asking, 14, 1, 36), "    P960           1-1-93       960 ");
    EXPECT_EQ(row_text(asking, 18, 1, 36), "    P920           1-1-93       920 ");
    EXPECT_EQ(row_text(asking, 19), std::string(40, ' '));

    std::vector<HighScoreEntry> kept = standing_list();
    kept.insert(kept.begin() + 4, {"Ruth ann", "22-12-26", 965});
    kept.pop_back();
    EXPECT_EQ(run.f.read("TOP.DAT"), records(kept));
    EXPECT_EQ(run.f.read("QDNUM.DAT"), "4\r\n5\r\n");
    EXPECT_FALSE(run.p.keys_left());
}

TEST(HighScoreGame, GameThatDoesNotQualifyLeavesTheFileByteForByte) {
    // Blanks around fields, a missing last line end and bytes after an end mark: all kept.
    std::string top;
    for (int i = 0; i < 10; ++i) top += "\"best\" , \"x\" , 1000\r\n";
    top += "\"p\",\"d\",965\x1a\r\nafter the end";
    WholeRun run(top);
    run.p.after(1s).type("n");
    EXPECT_EQ(run_game(run.g), 0);

    const Screen& asking = run.shown(WholeRun::text_at(22, 12, "PLAY AGAIN? Y OR N"));
    EXPECT_EQ(row_text(asking, 8, 8, 35), "YOUR SCORE IS  965  POINTS !");
    EXPECT_EQ(row_text(asking, 16), std::string(40, ' '));
    EXPECT_EQ(run.f.read("TOP.DAT"), top);
    // The run counter's lock file is the only one new.
    EXPECT_EQ(run.f.names(),
              (std::vector<std::string>{".QDNUM.DAT.lock", "QDNUM.DAT", "Quarn.Dat", "TOP.DAT"}));
}

TEST(HighScoreGame, WithBothSpellingsOfTheListTheScoreGoesToTheOneThatWasRead) {
    // The installed TOP.DAT was copied in after a game had created Top.Dat.
    std::string installed;
    for (int i = 0; i < 11; ++i) installed += record("", "", 0);
    WholeRun run(installed);
    const std::string game_made = records(standing_list());
    run.f.write("Top.Dat", game_made);
    run.p.after(1s).type("Jo").press(keys::enter).after(1s).type("1-1").press(keys::enter);
    run.p.after(1s).type("n");
    EXPECT_EQ(run_game(run.g), 0);

    // The qualification read TOP.DAT, so the entry, the list and the rewrite use it too.
    const Screen& asking = run.shown(WholeRun::text_at(22, 12, "PLAY AGAIN? Y OR N"));
    EXPECT_EQ(row_text(asking, 9, 1, 36), "    JO             1-1          965 ");
    std::string kept = record("Jo", "1-1", 965);
    for (int i = 0; i < 10; ++i) kept += record("", "", 0);
    EXPECT_EQ(run.f.read("TOP.DAT"), kept);
    EXPECT_EQ(run.f.read("Top.Dat"), game_made);
}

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

TEST(HighScoreGame, ListCutShortEndsTheRunWithTheFatalReport) {
    ScoreFolder f;
    const std::string top = record("a", "1-1", 500) + "\"b\",\"2-2\"";
    f.write("TOP.DAT", top);
    f.write("QDNUM.DAT", "7\r\n");
    ScriptedPlatform p;
    Console con(p);
    Game g(con, f.path);
    g.candidate = {false, 900, ""};
    p.after(1s).type("x");
    try {
        run_game(g, Step::check_high_score);
        ADD_FAILURE() << "the run ended normally";
    } catch (const ProgramEnd& end) {
        EXPECT_NE(end.status, 0);
        EXPECT_EQ(end.message.rfind("Input past end of file", 0), 0u) << end.message;
    }
    EXPECT_EQ(f.read("TOP.DAT"), top);
    EXPECT_EQ(f.read("QDNUM.DAT"), "7\r\n");
}

// What a classroom was told, and the results line without its time.
struct Told {
    std::string screen;
    int players, drill;
    float score;
};

struct ClassRun : WholeRun {
    Classroom room;
    std::vector<Told> told;
    explicit ClassRun(const std::string& top, bool one_player = true) : WholeRun(top, one_player) {
        room.joining_name = "Zo\u00eb, =1";
        room.report = [this](const PlayerStatus& s) {
            told.push_back({std::string(s.screen), s.players, s.drill, s.scores[0]});
        };
        g.classroom = &room;
    }
    // The screens told, each once for every run of reports of it.
    std::vector<std::string> screens() const {
        std::vector<std::string> out;
        for (const Told& t : told)
            if (out.empty() || out.back() != t.screen) out.push_back(t.screen);
        return out;
    }
    // RESULTS.CSV after its header, each line's time cut off.
    std::vector<std::string> results() const {
        const std::string csv = f.read("RESULTS.CSV");
        const std::string header = std::string(results_header) + "\r\n";
        EXPECT_EQ(csv.substr(0, header.size()), header);
        std::vector<std::string> out;
        for (std::size_t at = header.size(); at < csv.size();) {
            const std::size_t end = csv.find("\r\n", at);
            const std::string line = csv.substr(at, end - at);
            out.push_back(line.substr(line.find(',')));
            at = end + 2;
        }
        return out;
    }
};

TEST(ClassroomGame, ReportsEachScreenAndRecordsTheFinishedGame) {
    ClassRun run(records(standing_list()));
    run.p.after(1s).type("R\x81th").press(keys::enter);
    run.p.after(1s).type("24-12").press(keys::enter);
    run.p.after(1s).type("n");
    EXPECT_EQ(run_game(run.g), 0);

    EXPECT_EQ(run.screens(),
              (std::vector<std::string>{"title", "instructions", "players", "drill", "final score",
                                        "high score", "play again", "leaving"}));
    const auto first_drill = std::find_if(run.told.begin(), run.told.end(),
                                          [](const Told& t) { return t.screen == "drill"; });
    EXPECT_EQ(std::prev(first_drill)->players, 0);  // before the count is chosen
    EXPECT_EQ(first_drill->players, 1);
    EXPECT_EQ(first_drill->drill, 1);
    // The mode's start, each drill's start and each score change: drill 3 starts at 201, its
    // 99 points make 300, and drill 4 starts with them.
    std::vector<std::pair<int, float>> drills;
    for (const Told& t : run.told)
        if (t.screen == "drill") drills.emplace_back(t.drill, t.score);
    EXPECT_EQ(drills.size(), 21u);
    EXPECT_EQ(drills[5], (std::pair<int, float>{3, 201}));
    EXPECT_EQ(drills[6], (std::pair<int, float>{3, 300}));
    EXPECT_EQ(drills[7], (std::pair<int, float>{4, 300}));
    EXPECT_EQ(drills.back(), (std::pair<int, float>{10, 965}));
    const Told& last = run.told.back();
    EXPECT_EQ((std::pair<int, float>{last.drill, last.score}), (std::pair<int, float>{0, 965}));

    // The name typed is code page 437; the results hold it as Unicode.
    EXPECT_EQ(run.results(), (std::vector<std::string>{",\"Zo\u00eb, =1\",1,,,965,,10,,yes,no,"}));
}

TEST(ClassroomGame, AScoreOffTheListIsRecordedAtOnceAndALeaverIsNot) {
    std::string top;
    for (int i = 0; i < 11; ++i) top += record("best", "", 1000);
    ClassRun off(top);
    off.p.after(1s).type("n");
    EXPECT_EQ(run_game(off.g), 0);
    EXPECT_EQ(off.results(), (std::vector<std::string>{",\"Zo\u00eb, =1\",1,,,965,,10,,no,no,"}));

    // The page closed at the name entry: the game never reached its list.
    ClassRun left(records(standing_list()));
    left.p.after(1s).type("Ru");
    EXPECT_THROW(run_game(left.g), ScriptExhausted);
    EXPECT_FALSE(std::filesystem::exists(left.f.path / "RESULTS.CSV"));
}

TEST(ClassroomGame, ATwoPlayerTieIsRecordedWithBothNamesAndTheirRightAnswers) {
    ClassRun run("", false);
    // Set-up, then drill 1 won by player 1 after one tick and drill 2 by player 2 after the tick
    // it starts with, both for 100; eight drills nobody claims; the banner, and no more games.
    run.p.type("xy2ann\rb\x81x\rkk");
    run.p.after(interval + interval / 2).type("aamen\r").after(1s).type("c");
    run.p.after(interval / 2).type("lamen\r").after(1s).type("c");
    for (int drill = 3; drill <= 9; ++drill) run.p.after(101 * interval + 1s).type("c");
    run.p.after(101 * interval + 1s).press(keys::f1).after(1s).type("n");
    EXPECT_EQ(run_game(run.g), 0);

    EXPECT_EQ(run.results(),
              (std::vector<std::string>{",\"Zo\u00eb, =1\",2,ann,b\u00fcx,100,100,1,1,no,no,"}));
    EXPECT_EQ(run.screens(),
              (std::vector<std::string>{"title", "instructions", "players", "set-up", "drill",
                                        "final score", "play again", "leaving"}));
}

}  // namespace
}  // namespace quarn
