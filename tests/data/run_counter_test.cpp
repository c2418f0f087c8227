#include "data/run_counter.hpp"

#include <gtest/gtest.h>

#include "data/fatal_error.hpp"
#include "temp_folder.hpp"
#include "verses/random_generator.hpp"

namespace quarn {
namespace {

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
        dir.write("qdnum.dat", c.bytes);
        EXPECT_EQ(load_run_counter(dir.path), c.want);
    }
}

TEST(RunCounter, AMissingFileFailsAndIsNotCreated) {
    const TempFolder dir;
    EXPECT_THROW(load_run_counter(dir.path), FatalError);
    EXPECT_EQ(dir.listing(), "");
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
        RandomGenerator rng;
        advance_run_counter(counter, rng);
        out.seeds.push_back(rng.state());
    }
    save_run_counter(dir.path, counter);
    out.file = dir.read("QDNUM.DAT");
    return out;
}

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

}  // namespace
}  // namespace quarn
