/*
 * Checks two changes to a folder's high-score list against real files: starting a new list, which
 * keeps the old one as a numbered backup, and removing one entry by its place. Each test writes
 * the list's bytes, makes the call, then compares the result and the bytes left behind. The
 * removal tests pass a callback that sees the entry at the place and decides whether it may go.
 */
#include "scores/list_actions.hpp"

#include <gtest/gtest.h>

#include "data/fatal_error.hpp"
#include "score_files.hpp"

namespace quarn {
namespace {

using test::record;
using test::records;
using test::ScoreFolder;

const std::string old_list = record("OLD", "01-01-93", 500) + record("OLDER", "", 400);
const std::string fresh_list = record("QUARN", "12-24-26", 100);

struct NewList : ::testing::Test {
    ScoreFolder folder;
};

TEST_F(NewList, KeepsNumberedBackupsAndNeverOverwritesOne) {
    folder.write("TOP.DAT", old_list);
    // With number 2 taken, the first backup gets 1 and the next one must skip to 3.
    folder.write("TOP.DAT.2", "someone's own copy");

    EXPECT_EQ(start_new_list(folder.path, fresh_list), "TOP.DAT.1");
    EXPECT_EQ(folder.read("TOP.DAT.1"), old_list);
    EXPECT_EQ(folder.read("TOP.DAT"), fresh_list);

    folder.write("TOP.DAT", record("SECOND", "", 300));
    EXPECT_EQ(start_new_list(folder.path, fresh_list), "TOP.DAT.3");
    EXPECT_EQ(folder.read("TOP.DAT.3"), record("SECOND", "", 300));
    EXPECT_EQ(folder.read("TOP.DAT.2"), "someone's own copy");
    EXPECT_EQ(folder.read("TOP.DAT.1"), old_list);
    EXPECT_EQ(folder.read("TOP.DAT"), fresh_list);
}

TEST_F(NewList, ReplacesTheListUnderEitherSpellingWithoutASecondFile) {
    folder.write("Top.Dat", old_list);
    EXPECT_EQ(start_new_list(folder.path, fresh_list), "TOP.DAT.1");
    EXPECT_EQ(folder.read("Top.Dat"), fresh_list);
    // Names sort by byte, so "TOP.DAT.1" comes before "Top.Dat"; the lock file stays in the folder
    // after the call.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".TOP.DAT.lock", "TOP.DAT.1", "Top.Dat"}));
}

TEST_F(NewList, AMissingListIsNoBackup) {
    // An empty name tells the caller that nothing was backed up; the new list is still written.
    EXPECT_EQ(start_new_list(folder.path, fresh_list), "");
    EXPECT_EQ(folder.read("Top.Dat"), fresh_list);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "TOP.DAT.1"));
}

TEST_F(NewList, AListThatCannotBeReadFailsAndLeavesNoBackup) {
    // A directory under the list's name exists but cannot be read as a file, even by root.
    std::filesystem::create_directory(folder.path / "TOP.DAT");
    EXPECT_THROW(start_new_list(folder.path, fresh_list), FatalError);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path / "TOP.DAT"));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "TOP.DAT.1"));
}

// Places as the game shows them: B (900) 1st, A and C (both 700) 2nd and 3rd in file order.
const std::vector<HighScoreEntry> unsorted = {
    {"A", "a", 700}, {"B", "b", 900}, {"C", "c", 700}, {"D", "d", 100}};

struct Removal : ::testing::Test {
    ScoreFolder folder;
    void SetUp() override { folder.write("TOP.DAT", records(unsorted)); }
    // The lambda captures by value, so it keeps its own copy of the name after the argument is
    // gone.
    static auto is(const std::string& name, float score) {
        return [=](const HighScoreEntry& e) { return e.name == name && e.score == score; };
    }
};

TEST_F(Removal, RemovesExactlyTheEntryAtThatPlace) {
    HighScoreEntry seen;
    EXPECT_TRUE(remove_high_score(folder.path, 3, [&](const HighScoreEntry& e) {
        seen = e;
        return true;
    }));
    EXPECT_EQ(seen, (HighScoreEntry{"C", "c", 700}));
    // The rewrite leaves the remaining entries in place order, not in the file's earlier order.
    EXPECT_EQ(folder.read("TOP.DAT"), records({{"B", "b", 900}, {"A", "a", 700}, {"D", "d", 100}}));
}

TEST_F(Removal, RefusesAChangedListOrAPlaceNotThere) {
    const std::string before = folder.read("TOP.DAT");
    struct Case {
        int place;
        bool still;
    };
    // Place 2 exists but the callback refuses it; 0, 5 and -1 lie outside the four places, so
    // agreement does not help.
    for (const Case c : {Case{2, false}, Case{0, true}, Case{5, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.place);
        EXPECT_FALSE(remove_high_score(folder.path, c.place,
                                       [&](const HighScoreEntry&) { return c.still; }));
        EXPECT_EQ(folder.read("TOP.DAT"), before);
    }
    // The teacher saw A at place 2; another game's 800 has pushed it down since.
    folder.write("TOP.DAT", records(unsorted) + record("NEW", "", 800));
    // The order is now B 900, NEW 800, A 700, C 700, D 100: place 2 holds NEW, and A is at 3.
    EXPECT_FALSE(remove_high_score(folder.path, 2, is("A", 700)));
    EXPECT_TRUE(remove_high_score(folder.path, 3, is("A", 700)));
    EXPECT_EQ(folder.read("TOP.DAT"),
              records({{"B", "b", 900}, {"NEW", "", 800}, {"C", "c", 700}, {"D", "d", 100}}));
}

TEST(RemovalFromNothing, AMissingListHasNoPlaces) {
    ScoreFolder folder;
    // The callback would agree, so the refusal comes from the missing place alone.
    EXPECT_FALSE(remove_high_score(folder.path, 1, [](const HighScoreEntry&) { return true; }));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "Top.Dat"));
}

}  // namespace
}  // namespace quarn
