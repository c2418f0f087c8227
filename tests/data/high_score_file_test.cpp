/*
 * Checks that high scores survive the trip between a HighScoreTable and its file. The tests put
 * raw bytes in a folder, or let append_high_score and rewrite_high_scores make them, then load the
 * table or compare the bytes. Positions given to at() count from 1, and loading leaves at least 20
 * entries, those past the last record emptied.
 */
#include "data/high_score_file.hpp"

#include <gtest/gtest.h>

#include "../scores/score_files.hpp"

namespace quarn {
namespace {

using test::empty_entry;
using test::record;
using test::ScoreFolder;

TEST(HighScoreFile, LoadReadsEveryRecordInFileOrderAndEmptiesTheRest) {
    ScoreFolder f;
    // The third record is blank but still counts towards the 4. The fourth is unquoted, so the
    // blanks around its fields go and it loads as Bob, 2-2-93 and 77.
    f.write("TOP.DAT", record("ann lee", "01-01-93", 900) + record("Smith, J", "", -50) +
                           record("", "", 0) + " Bob , 2-2-93 ,  77\r\n");
    HighScoreTable table;
    // Positions 5 to 20 come out empty only if loading clears these.
    for (HighScoreEntry& e : table.entries) e = {"stale", "stale", 5};
    EXPECT_EQ(load_high_scores(table, f.path, "TOP.DAT"), 4);
    ASSERT_EQ(table.entries.size(), 20u);
    EXPECT_EQ(table.at(1), (HighScoreEntry{"ann lee", "01-01-93", 900}));
    EXPECT_EQ(table.at(2), (HighScoreEntry{"Smith, J", "", -50}));
    EXPECT_EQ(table.at(3), empty_entry);
    EXPECT_EQ(table.at(4), (HighScoreEntry{"Bob", "2-2-93", 77}));
    for (int p = 5; p <= 20; ++p) EXPECT_EQ(table.at(p), empty_entry) << p;
}

TEST(HighScoreFile, EmptyFileLoadsNoRecords) {
    ScoreFolder f;
    f.write("TOP.DAT", "");
    HighScoreTable table;
    table.at(1).score = 300;
    EXPECT_EQ(load_high_scores(table, f.path, "TOP.DAT"), 0);
    EXPECT_EQ(table.at(1), empty_entry);
}

TEST(HighScoreFile, FileLongerThanTheTableLoadsWhole) {
    ScoreFolder f;
    std::string bytes;
    // Five records more than the usual 20 entries: the table has to grow rather than drop p21 to
    // p25.
    for (int i = 1; i <= 25; ++i) bytes += record("p" + std::to_string(i), "", i);
    f.write("TOP.DAT", bytes);
    HighScoreTable table;
    EXPECT_EQ(load_high_scores(table, f.path, "TOP.DAT"), 25);
    ASSERT_EQ(table.entries.size(), 25u);
    EXPECT_EQ(table.at(25), (HighScoreEntry{"p25", "", 25}));
}

TEST(HighScoreFile, AppendAddsOneRecordAndCreatesAMissingFile) {
    ScoreFolder f;
    append_high_score(f.path, "ann", "01-01-93", 450);
    EXPECT_EQ(f.read("Top.Dat"), "\"ann\",\"01-01-93\",450\r\n");
    append_high_score(f.path, "", "", -50);
    EXPECT_EQ(f.read("Top.Dat"), "\"ann\",\"01-01-93\",450\r\n\"\",\"\",-50\r\n");
}

TEST(HighScoreFile, BothSpellingsReachTheSameFile) {
    ScoreFolder f;
    f.write("TOP.DAT", record("Old", "", 10));
    append_high_score(f.path, "New", "", 20);
    ASSERT_EQ(f.names(), (std::vector<std::string>{".TOP.DAT.lock", "TOP.DAT"}));
    HighScoreTable table;
    EXPECT_EQ(load_high_scores(table, f.path, "Top.Dat"), 2);
    EXPECT_EQ(table.at(2).name, "New");
}

TEST(HighScoreFile, DoubleQuotesAreStoredAsApostrophesSoTheFileReadsBack) {
    ScoreFolder f;
    // A double quote stored as it is would close its field early and shift the fields after it;
    // the second record shows that reading is still in step.
    append_high_score(f.path, "Jo \"Ace\" O\"Neil", "1\"2", 300);
    append_high_score(f.path, "next", "d", 200);
    HighScoreTable table;
    ASSERT_EQ(load_high_scores(table, f.path, "Top.Dat"), 2);
    EXPECT_EQ(table.at(1), (HighScoreEntry{"Jo 'Ace' O'Neil", "1'2", 300}));
    EXPECT_EQ(table.at(2), (HighScoreEntry{"next", "d", 200}));
}

TEST(HighScoreFile, RewriteWritesElevenRecordsWhateverTheTableHolds) {
    ScoreFolder f;
    // An unquoted field may hold a quote in a hand-edited file; the rewrite keeps the file sound.
    f.write("Top.Dat", record("a", "x", 5) + "b\"c,y,4\r\n" + record("junk", "", 1));
    HighScoreTable table;
    ASSERT_EQ(load_high_scores(table, f.path, "Top.Dat"), 3);
    table.at(3) = {"c", "z", 3};
    rewrite_high_scores(table, f.path);
    std::string expected = record("a", "x", 5) + record("b'c", "y", 4) + record("c", "z", 3);
    // Three records and eight empty ones make eleven, although the loaded table has 20 entries.
    for (int i = 0; i < 8; ++i) expected += record("", "", 0);
    EXPECT_EQ(f.read("Top.Dat"), expected);
    EXPECT_EQ(f.names(), (std::vector<std::string>{".TOP.DAT.lock", "Top.Dat"}));
}

}  // namespace
}  // namespace quarn
