/*
 * Checks the game counter kept as the last line of QDNUM.DAT, which also seeds each game's random
 * numbers. A terminal run loads it once, advances its own copy per game and appends one line on
 * exit; a served game claims and appends its value in one step. The file is the state they share,
 * so an exit adds its number of games to whatever the last line is by then. The last tests race
 * child processes to show that a read and its append are not interrupted by another claim.
 */
#include "data/run_counter.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "child_process.hpp"
#include "data/fatal_error.hpp"
#include "temp_folder.hpp"
#include "verses/random_generator.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(RunCounter, TheLastNumberOfTheFileCounts) {
    struct Case {
        const char* name;
        const char* bytes;
        float want;
    };
    const Case cases[] = {
        {"the last line, not the largest", "3\r\n7\r\n5\r\n", 5},
        {"an empty file", "", 0},
        {"LF line ends", "3\n7\n", 7},
        {"LF CR line ends", "7\n\r3\n\r", 3},
        {"an empty last line reads as 0", "5\r\n\r\n", 0},
        {"a damaged last line reads as 0", "5\r\nabc\r\n", 0},
        {"a negative value", "-32768\r\n", -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        // Written in lower case, so these cases also need the file to be found under that
        // spelling.
        dir.write("qdnum.dat", c.bytes);
        EXPECT_EQ(load_run_counter(dir.path), c.want);
    }
}

TEST(RunCounter, AMissingFileFailsAndIsNotCreated) {
    const TempFolder dir;
    EXPECT_THROW(load_run_counter(dir.path), FatalError);
    EXPECT_EQ(dir.listing(), "");
    // A served game's claim fails the same way, and makes no file either.
    std::string at_load, at_claim;
    try {
        load_run_counter(dir.path);
    } catch (const FatalError& e) {
        at_load = e.text();
    }
    try {
        claim_run_counter(dir.path);
    } catch (const FatalError& e) {
        at_claim = e.text();
    }
    // Shows that the load really threw; otherwise two empty strings would compare equal below.
    EXPECT_NE(at_load, "");
    EXPECT_EQ(at_claim, at_load);
    EXPECT_FALSE(dir.has("QDNUM.DAT"));
}

// A whole run: load, `games` new games, save; gives the file and the seed of each game.
struct RunResult {
    std::string file;
    std::vector<std::uint32_t> seeds;
};
RunResult run(const std::string& before, int games) {
    const TempFolder dir;
    dir.write("QDNUM.DAT", before);
    float counter = load_run_counter(dir.path);
    RunResult out;
    for (int i = 0; i < games; ++i) {
        // A fresh generator per game, so its state can be compared with the one seed_of makes the
        // same way.
        RandomGenerator rng;
        advance_run_counter(counter, rng);
        out.seeds.push_back(rng.state());
    }
    // Takes the number of games, not the counter: the new value is worked out from the file's last
    // line.
    save_run_counter(dir.path, games);
    out.file = dir.read("QDNUM.DAT");
    return out;
}

// Gives the state that reseeding with x leaves, so the tables can name counter values and not raw
// states.
std::uint32_t seed_of(double x) {
    RandomGenerator rng;
    rng.reseed(x);
    return rng.state();
}

TEST(RunCounter, EachRunAppendsItsLastValue) {
    struct Case {
        const char* name;
        std::string before;
        int games;
        std::string after;
        // The counter each game is seeded with. Two games after 32766 seed with 32767 and 32768
        // and store 32768: the turn to -32768 happens only when the value stored is exactly 32767.
        std::vector<double> seeds;
    };
    const Case cases[] = {
        {"leaving before any game keeps the value", "5\r\n", 0, "5\r\n5\r\n", {}},
        {"an empty file, one game", "", 1, "1\r\n", {1}},
        {"three games", "3\r\n7\r\n5\r\n", 3, "3\r\n7\r\n5\r\n8\r\n", {6, 7, 8}},
        {"exactly 32767 is stored as -32768", "32766\r\n", 1, "32766\r\n-32768\r\n", {32767}},
        {"beyond 32767 is stored as it is", "32766\r\n", 2, "32766\r\n32768\r\n", {32767, 32768}},
        {"counting on after the wrap", "-32768\r\n", 1, "-32768\r\n-32767\r\n", {-32767}},
        {"a last line without its line end is not joined", "5", 1, "5\r\n6\r\n", {6}},
        {"a large counter is stored as its digits",
         "9999999\r\n",
         1,
         "9999999\r\n10000000\r\n",
         {10000000}},
        {"and counts on from there", "10000000\r\n", 1, "10000000\r\n10000001\r\n", {10000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(c.before, c.games);
        EXPECT_EQ(r.file, c.after);
        std::vector<std::uint32_t> seeds;
        for (double x : c.seeds) seeds.push_back(seed_of(x));
        EXPECT_EQ(r.seeds, seeds);
    }
}

// Served games claim their counters while others claim theirs and a terminal game ends.
TEST(RunCounter, ClaimsAndExitsInBetweenEachCountOnFromTheFilesLastValue) {
    struct Case {
        const char* name;
        std::string before;
        // After 32765 the claims give 32766 and 32767; the second is stored as -32768, so the
        // third counts on from there to -32767.
        std::vector<float> claims;  // the values given, in turn
        int terminal_games;         // then a terminal run's exit, -1 for none
        std::string after;
    };
    const Case cases[] = {
        {"a claim appends and gives the next value",
         "3\r\n5\r\n",
         {6, 7},
         -1,
         "3\r\n5\r\n6\r\n7\r\n"},
        {"32767 is given, and stored as -32768",
         "32765\r\n",
         {32766, 32767, -32767},
         -1,
         "32765\r\n32766\r\n-32768\r\n-32767\r\n"},
        {"a terminal exit adds its games to what others appended",
         "5\r\n",
         {6, 7},
         3,
         "5\r\n6\r\n7\r\n10\r\n"},
        {"a terminal run of no game appends the last value again",
         "5\r\n",
         {6},
         0,
         "5\r\n6\r\n6\r\n"},
        {"a terminal exit that lands on 32767 stores -32768",
         "32765\r\n",
         {32766},
         1,
         "32765\r\n32766\r\n-32768\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        dir.write("QDNUM.DAT", c.before);
        std::vector<float> given;
        for (std::size_t i = 0; i < c.claims.size(); ++i)
            given.push_back(claim_run_counter(dir.path));
        // Zero is a run that played nothing and still appends a line, so only a negative count
        // skips the save.
        if (c.terminal_games >= 0) save_run_counter(dir.path, c.terminal_games);
        EXPECT_EQ(given, c.claims);
        EXPECT_EQ(dir.read("QDNUM.DAT"), c.after);
    }
}

// A file removed while the run played: the exit recreates it with the run's own counter, not
// with a count started again from zero.
TEST(RunCounter, AnExitAfterTheFileWasRemovedKeepsTheRunsCounter) {
    const TempFolder dir;
    dir.write("QDNUM.DAT", "40\r\n");
    float counter = load_run_counter(dir.path);
    RandomGenerator rng;
    advance_run_counter(counter, rng);
    advance_run_counter(counter, rng);
    std::filesystem::remove(dir.path / "QDNUM.DAT");
    // With no line left to add the 2 games to, the last argument supplies the value: 40 advanced
    // twice is 42.
    save_run_counter(dir.path, 2, nullptr, counter);
    EXPECT_EQ(dir.read("QDNUM.DAT"), "42\r\n");
}

TEST(RunCounter, GamesClaimingAtOnceEachGetAValueOfTheirOwnAndAllCount) {
    constexpr int games = 20;
    const TempFolder dir;
    dir.write("QDNUM.DAT", "41\r\n");
    // A starting gate: the children block on reading this pipe until its last write end is closed.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<std::unique_ptr<test::Child>> children;
    for (int i = 0; i < games; ++i)
        children.push_back(std::make_unique<test::Child>([&](int out) {
            ::close(go[1]);
            // Nothing is ever written, so a read of 0, end of file, is the start signal. It comes
            // only when no process holds a write end, which is why each child closes its own copy
            // first.
            char c;
            if (::read(go[0], &c, 1) != 0) return 2;
            test::tell(out, std::to_string(claim_run_counter(dir.path)));
            return 0;
        }));
    ::close(go[0]);
    ::close(go[1]);  // all started: let them go
    std::set<int> given;
    for (auto& child : children) {
        const test::ChildResult r = child->finish();
        ASSERT_EQ(r.status, 0) << r.output;
        // stoi stops at the point of the printed float (42.000000). A value given twice would
        // leave the set smaller than want.
        given.insert(std::stoi(r.output));
    }
    std::set<int> want;
    for (int v = 42; v < 42 + games; ++v) want.insert(v);
    EXPECT_EQ(given, want);
    // Whole records, one per game, after the line that was there.
    std::istringstream lines(dir.read("QDNUM.DAT"));
    std::set<int> stored;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // getline takes off only the \n, so the pattern asks for the \r that must end a whole
        // record.
        ASSERT_TRUE(std::regex_match(line, std::regex("[0-9]+\r"))) << line;
        if (count++ > 0) stored.insert(std::stoi(line));
    }
    EXPECT_EQ(stored, want);
    // A set hides duplicates, so the lines are counted too: the old 41 and twenty claims make 21.
    EXPECT_EQ(count, 1 + games);
    EXPECT_EQ(load_run_counter(dir.path), 41 + games);
}

// A game that has read the counter and not yet appended holds the file: a claim made at that
// very moment waits for the append, so the two never share a value. The first game stops
// between its read and its append until the test lets it go.
TEST(RunCounter, AClaimWhileAnotherGameIsBetweenItsReadAndItsAppendWaitsForIt) {
    using First = std::function<void(const std::filesystem::path&, const std::function<void()>&)>;
    struct Case {
        const char* name;
        // Plays the first game in the folder, with its second argument called after the read and
        // before the append.
        First first;
    };
    const Case cases[] = {
        {"another claim", [](const auto& folder,
                             const auto& between) { claim_run_counter(folder, nullptr, between); }},
        {"the exit append of a run of one game",
         [](const auto& folder, const auto& between) {
             save_run_counter(folder, 1, nullptr, std::nullopt, between);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        dir.write("QDNUM.DAT", "41\r\n");
        int release[2];
        ASSERT_EQ(::pipe(release), 0);
        test::Child first([&](int out) {
            c.first(dir.path, [&] {
                // Tells the test that the counter has been read, so the second child starts only
                // while the first is held here.
                test::tell(out, "read;");
                // Waits for the test's byte, but ten seconds at most, so a test that stops early
                // does not leave this child hanging.
                pollfd p{release[0], POLLIN, 0};
                ::poll(&p, 1, 10000);
            });
            return 0;
        });
        ASSERT_TRUE(first.wait_for("read;"));
        test::Child second([&](int out) {
            test::tell(out,
                       "claimed " + std::to_string(static_cast<int>(claim_run_counter(dir.path))));
            return 0;
        });
        // Given a second to get past the first game's lock, which it must not.
        const bool early = second.wait_for("claimed", 1s);
        // The byte goes out before early is checked, so the first child can go on whatever the
        // result.
        ASSERT_EQ(::write(release[1], "g", 1), 1);
        EXPECT_FALSE(early) << "the claim did not wait for the other game's append";
        EXPECT_EQ(first.finish().status, 0);
        const test::ChildResult r = second.finish();
        EXPECT_EQ(r.status, 0);
        // The first game takes 42; a claim that had not waited would have read 41 as well and also
        // given 42.
        EXPECT_EQ(r.output, "claimed 43");
        EXPECT_EQ(dir.read("QDNUM.DAT"), "41\r\n42\r\n43\r\n");
        ::close(release[0]);
        ::close(release[1]);
    }
}

}  // namespace
}  // namespace quarn
