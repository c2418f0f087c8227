/*
 * Checks the step that reads the score file, sorts it, draws the best ten and writes the best
 * eleven back. Most tests build a run whose constructor writes the file and calls the step at
 * once, so that they just compare the screen, the rewritten bytes and the table left in the game.
 * Files are given unsorted, with a new record at the end, as a finished game's append leaves them.
 * The later tests cover the note to a player whose entry is not among the ten shown, and the
 * ordinals used in it.
 */
#include <gtest/gtest.h>

#include "console/scripted_platform.hpp"
#include "score_files.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

using test::record;
using test::records;
using test::ScoreFolder;

// Eleven ordered entries p1 (1000) to p11 (500), as a rewrite leaves them.
std::vector<HighScoreEntry> eleven() {
    std::vector<HighScoreEntry> out;
    // The scores are 1050 - 50 * i, so p1 has 1000, p5 has 800 and p11 has 500.
    for (int i = 1; i <= 11; ++i)
        out.push_back(
            {"p" + std::to_string(i), "d" + std::to_string(i), static_cast<float>(1050 - 50 * i)});
    return out;
}

// The list is taken by value, so the caller's own stays as it was. The entry goes last whatever
// its score; sorting it in is the work under test.
std::vector<HighScoreEntry> with(std::vector<HighScoreEntry> list, const HighScoreEntry& e) {
    list.push_back(e);
    return list;
}

// Entries s1 (score 1) to sn (score n), lowest first, and the eleven best of them in order.
std::vector<HighScoreEntry> ascending(int n) {
    std::vector<HighScoreEntry> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({"s" + std::to_string(i), "", static_cast<float>(i)});
    return out;
}
std::vector<HighScoreEntry> descending_from(int n) {
    std::vector<HighScoreEntry> out;
    // Stops after eleven entries: for 25 that is s25 down to s15. A list shorter than eleven would
    // run on into scores of 0 and below, so n must be at least 11.
    for (int i = n; i > n - 11; --i)
        out.push_back({"s" + std::to_string(i), "", static_cast<float>(i)});
    return out;
}

// A list row as it must look: name from column 5, date from 20, the score's sign at 32.
std::string row(const std::string& name, const std::string& date, const std::string& number) {
    // Rows are compared over the full 40 columns, so stray characters between the fields fail as
    // well. String positions count from 0 and columns from 1, so position 4 is column 5.
    std::string r(40, ' ');
    r.replace(4, name.size(), name);
    r.replace(19, date.size(), date);
    // The number brings its own sign place: a blank before 0 and above, as in " 820", or the minus
    // of "-50".
    r.replace(31, number.size(), number);
    return r;
}

// Members are built in this order because the console needs the platform, and the game needs the
// console and the folder.
struct ListRun {
    ScoreFolder folder;
    ScriptedPlatform platform;
    Console con{platform};
    Game game{con, folder.path};
    Step next{};

    explicit ListRun(const std::vector<HighScoreEntry>& file) {
        // The file must be written before the step is called, because the step reads it and then
        // replaces it.
        folder.write("Top.Dat", records(file));
        // The step is tested on a blank screen, so the rows it leaves alone can be expected to be
        // blank.
        clear_screen(con.screen);
        next = show_high_score_list(game);
    }
    std::string line(int r) const { return row_text(con.screen, r); }
};

TEST(HighScoreList, ShowsTheTopTenUpperCasedAndKeepsElevenAsStored) {
    // 820 falls between p4 with 850 and p5 with 800, so it becomes the fifth entry and stands in
    // row 9 + 4 = 13.
    ListRun run(with(eleven(), {"new Kid", "05-05-93", 820}));
    const Screen& s = run.con.screen;
    EXPECT_EQ(run.next, Step::ask_play_again);
    EXPECT_EQ(row_text(s, 5, 16, 26), "HIGH SCORES");
    EXPECT_EQ(s.at(5, 16).attr, attribute(5, 0));
    EXPECT_EQ(run.line(7), row("   NAME", "  DATE", "SCORE"));
    EXPECT_EQ(s.at(7, 8).attr, attribute(6, 0));
    EXPECT_EQ(s.at(7, 22).attr, attribute(4, 0));
    EXPECT_EQ(s.at(7, 32).attr, attribute(2, 0));
    EXPECT_EQ(run.line(8), std::string(40, ' '));
    EXPECT_EQ(run.line(9), row("P1", "d1", " 1000"));
    EXPECT_EQ(run.line(12), row("P4", "d4", " 850"));
    EXPECT_EQ(run.line(13), row("NEW KID", "05-05-93", " 820"));
    EXPECT_EQ(run.line(14), row("P5", "d5", " 800"));
    EXPECT_EQ(run.line(18), row("P9", "d9", " 600"));
    // The eleventh entry, now p10 with 550, is kept in the file but gets no row.
    EXPECT_EQ(run.line(19), std::string(40, ' '));
    EXPECT_EQ(s.at(13, 5).attr, attribute(3, 0));
    // The cursor is left at the start of the row below the tenth entry.
    EXPECT_EQ(s.row, 19);
    EXPECT_EQ(s.col, 1);

    std::vector<HighScoreEntry> kept = eleven();
    kept.insert(kept.begin() + 4, {"new Kid", "05-05-93", 820});
    // Twelve records were read and eleven are kept, so p11 with 500 goes.
    kept.pop_back();
    EXPECT_EQ(run.folder.read("Top.Dat"), records(kept));
}

TEST(HighScoreList, SortsStablyAndRewritesElevenRecords) {
    struct Case {
        const char* name;
        std::vector<HighScoreEntry> file;
        // What must remain: exactly eleven entries, filled up with empty ones if the file had
        // fewer.
        std::vector<HighScoreEntry> kept;
    };
    const HighScoreEntry e{};
    // Equal scores stay in file order. In the second case twelve entries compete for eleven
    // places; a1 and a2 share the lowest score, 100, and a2 comes later in the file, so a2 is
    // dropped. In the case with negatives the empty entries count as 0 and go above -50 and -100,
    // and -300 is cut.
    const Case cases[] = {
        {"appended score equal to a listed one goes after it",
         with(eleven(), {"same", "", 800}),
         {eleven()[0],
          eleven()[1],
          eleven()[2],
          eleven()[3],
          eleven()[4],
          {"same", "", 800},
          eleven()[5],
          eleven()[6],
          eleven()[7],
          eleven()[8],
          eleven()[9]}},
        {"ties keep file order and the later of the tied lowest is dropped",
         {{"a1", "", 100},
          {"z", "", 900},
          {"b1", "", 200},
          {"a2", "", 100},
          {"b2", "", 200},
          {"m", "", 500},
          {"b3", "", 200},
          {"b4", "", 200},
          {"b5", "", 200},
          {"b6", "", 200},
          {"b7", "", 200},
          {"b8", "", 200}},
         {{"z", "", 900},
          {"m", "", 500},
          {"b1", "", 200},
          {"b2", "", 200},
          {"b3", "", 200},
          {"b4", "", 200},
          {"b5", "", 200},
          {"b6", "", 200},
          {"b7", "", 200},
          {"b8", "", 200},
          {"a1", "", 100}}},
        {"three entries plus one fill up with empty entries",
         {{"c", "", 300}, {"b", "", 500}, {"a", "", 700}, {"new", "", 400}},
         {{"a", "", 700}, {"b", "", 500}, {"new", "", 400}, {"c", "", 300}, e, e, e, e, e, e, e}},
        {"negative scores sort below the empty entries",
         {{"n1", "", -100}, {"n2", "", -300}, e, e, e, e, e, e, e, e, e, {"w", "", -50}},
         {e, e, e, e, e, e, e, e, e, {"w", "", -50}, {"n1", "", -100}}},
        {"a hand-edited file longer than the table", ascending(25), descending_from(25)},
        {"a single entry", {{"solo", "x", 10}}, {{"solo", "x", 10}, e, e, e, e, e, e, e, e, e, e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRun run(c.file);
        EXPECT_EQ(run.folder.read("Top.Dat"), records(c.kept));
        // The table in the game must match the file after the step. Its places count from 1 and
        // the vector's from 0.
        for (int p = 1; p <= 11; ++p) EXPECT_EQ(run.game.high_scores.at(p), c.kept[p - 1]) << p;
    }
}

TEST(HighScoreList, EmptyEntriesShowOnlyTheirZeroAndNegativesComeAfterThem) {
    ListRun run({{"c", "", 300}, {"b", "", 500}, {"a", "1-1", 700}, {"new", "", 400}});
    EXPECT_EQ(run.line(9), row("A", "1-1", " 700"));
    EXPECT_EQ(run.line(12), row("C", "", " 300"));
    // Four entries fill rows 9 to 12; the six empty ones below still print their score, 0.
    for (int r = 13; r <= 18; ++r) EXPECT_EQ(run.line(r), row("", "", " 0")) << r;
    // Column 32 holds the blank for the sign, so the digit stands in column 33.
    EXPECT_EQ(run.con.screen.at(13, 33).code, '0');

    const HighScoreEntry e{};
    // Nine empty entries take rows 9 to 17 and -50 the last row, 18. The -100 is eleventh and not
    // shown.
    ListRun negatives({{"n", "", -100}, e, e, e, e, e, e, e, e, e, {"w", "", -50}});
    EXPECT_EQ(negatives.line(17), row("", "", " 0"));
    EXPECT_EQ(negatives.line(18), row("W", "", "-50"));
}

// Fifteen letters fill columns 5 to 19, right up to the date's column 20. A sixteenth takes column
// 20, so the date and score move to the next row.
TEST(HighScoreList, NameLongerThan15PushesItsDateAndTheLaterRowsDown) {
    ListRun run(
        {{"ABCDEFGHIJKLMNO", "d1", 900}, {"abcdefghijklmnop", "d2", 800}, {"next", "d3", 700}});
    EXPECT_EQ(run.line(9), row("ABCDEFGHIJKLMNO", "d1", " 900"));
    EXPECT_EQ(run.line(10), row("ABCDEFGHIJKLMNOP", "", ""));
    EXPECT_EQ(run.line(11), row("", "d2", " 800"));
    EXPECT_EQ(run.line(12), row("NEXT", "d3", " 700"));
    // The long name costs one extra row, so the ten entries reach from row 9 to row 19 and the
    // tenth, an empty one, stands here.
    EXPECT_EQ(run.line(19), row("", "", " 0"));
    EXPECT_EQ(run.line(20), std::string(40, ' '));
    // Stored as typed, upper-cased only on the screen.
    const std::string top =
        record("ABCDEFGHIJKLMNO", "d1", 900) + record("abcdefghijklmnop", "d2", 800);
    EXPECT_EQ(run.folder.read("Top.Dat").substr(0, top.size()), top);
}

TEST(HighScoreList, APlayerWhoseEntryIsNotShownIsToldWhereItStands) {
    // Thirteen scores from 1000 down to 880, as other games left them meanwhile.
    std::vector<HighScoreEntry> others;
    // The thirteen scores all lie above 812, so an entry with 812 is 14th, counted over the whole
    // file and not just the eleven that are kept.
    for (int i = 0; i < 13; ++i) others.push_back({"o", "", static_cast<float>(1000 - 10 * i)});
    const HighScoreEntry mine{"Me", "24-12", 812};
    // The file stores an apostrophe for a double quote, so the entry as typed equals no stored
    // record until its quotes are changed in the same way.
    const HighScoreEntry quoted{"say \"hi\"", "", 812};
    struct Case {
        const char* name;
        std::vector<HighScoreEntry> file;
        HighScoreEntry added;
        std::vector<std::string> notes;
    };
    // In the second case another game's record follows the player's, so the entry must be found by
    // its content and not taken as the last one. In the fourth it is no longer in the file: twelve
    // scores are 500 or more, which puts it 13th.
    const Case cases[] = {
        {"shown: nothing said", with(eleven(), {"Me", "24-12", 820}), {"Me", "24-12", 820}, {}},
        {"below the places shown",
         with(with(others, mine), {"low", "", 10}),
         mine,
         {"Your 812 is 14th; the list shows 10"}},
        {"found as the file keeps its quote",
         with(others, {"say 'hi'", "", 812}),
         quoted,
         {"Your 812 is 14th; the list shows 10"}},
        {"cut away by another game's rewrite: after the scores as high",
         with(eleven(), {"p", "", 500}),
         {"Me", "", 500},
         {"Your 500 is 13th; the list shows 10"}},
        {"a fraction as the game prints it",
         others,
         {"Me", "", 1.5f},
         {"Your 1.5 is 14th; the list shows 10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFolder folder;
        folder.write("Top.Dat", records(c.file));
        ScriptedPlatform platform;
        Console con{platform};
        Game game{con, folder.path};
        // The added entry is passed as a pointer, which the other tests leave out; the folder and
        // console are therefore set up by hand here.
        EXPECT_EQ(show_high_score_list(game, &c.added), Step::ask_play_again);
        // An entry among the ten shown, such as 820 in fifth place, must leave no note at all.
        EXPECT_EQ(platform.notes, c.notes);
    }
}

// The last digit picks the suffix, except that 11, 12 and 13 take "th", also after a hundred: 111
// gives 111th, but 101 gives 101st and 123 gives 123rd.
TEST(Ordinal, EnglishSuffixes) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},    {4, "4th"},   {11, "11th"},
        {12, "12th"},   {13, "13th"},   {21, "21st"},  {22, "22nd"}, {101, "101st"},
        {111, "111th"}, {112, "112th"}, {123, "123rd"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(ordinal(n), text);
}

}  // namespace
}  // namespace quarn
