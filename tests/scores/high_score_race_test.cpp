// Several games confirming high scores in one folder at the same moment, as real processes:
// every score that the places kept allow is on the list afterwards, every run-counter line is
// in its file, and both files are whole records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "console/scripted_platform.hpp"
#include "data/child_process.hpp"
#include "data/file_lock.hpp"
#include "data/run_counter.hpp"
#include "score_files.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {
namespace {

constexpr int games = 8;
constexpr int rounds = 100;

// Game `id`'s score in `round`: every score differs, and later rounds score higher, so most
// new entries reach the list and a lost one shows.
float score_of(int id, int round) {
    return static_cast<float>(round * games + id);
}

// One game's rounds: the qualification read, the append, then the reload, sort, show and
// rewrite, and a run-counter line. Tells what went wrong; gives 0 when nothing did.
int play_rounds(const std::filesystem::path& folder, int id, int go, int out) {
    char start;
    // Every game waits here until all are started: the pipe's end of file lets them go.
    if (::read(go, &start, 1) < 0) {
        test::tell(out, "the start signal could not be read\n");
        return 1;
    }
    ScriptedPlatform platform;
    Console con(platform);
    Game g(con, folder);
    for (int round = 1; round <= rounds; ++round) {
        HighScoreTable seen;
        load_high_scores(seen, folder, high_score_file);
        const float score = score_of(id, round);
        const HighScoreEntry mine{"g" + std::to_string(id), "r" + std::to_string(round), score};
        append_high_score(folder, mine.name, mine.date, mine.score);
        clear_screen(con.screen);
        show_high_score_list(g);
        // The entry may only be gone when eleven better ones push it off the list.
        const auto& kept = g.high_scores.entries;
        if (std::find(kept.begin(), kept.begin() + high_scores_kept, mine) ==
                kept.begin() + high_scores_kept &&
            g.high_scores.at(high_scores_kept).score < score) {
            test::tell(out, mine.name + " " + mine.date + " was lost\n");
            return 1;
        }
        append_run_counter(folder, static_cast<float>(id * 1000 + round));
    }
    return 0;
}

TEST(HighScoreRace, GamesConfirmingTogetherLoseNoScoreAndNoRunCounterLine) {
    test::ScoreFolder f;
    f.write("TOP.DAT", "");
    f.write("QDNUM.DAT", "0\r\n");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<test::Child>> children;
    for (int id = 0; id < games; ++id)
        children.push_back(std::make_unique<test::Child>([&, id](int out) {
            ::close(go[1]);
            return play_rounds(f.path, id, go[0], out);
        }));
    ::close(go[0]);
    ::close(go[1]);  // all started: let them go
    for (auto& child : children) {
        const test::ChildResult r = child->finish(std::chrono::seconds(120));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.output;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d games x %d rounds in %.2f s\n", games, rounds, seconds);
    RecordProperty("seconds", std::to_string(seconds));

    // The list: the eleven best of every score entered, in order, as whole records.
    std::vector<HighScoreEntry> best;
    for (int round = rounds; round >= 1 && best.size() < high_scores_kept; --round)
        for (int id = games - 1; id >= 0 && best.size() < high_scores_kept; --id)
            best.push_back(
                {"g" + std::to_string(id), "r" + std::to_string(round), score_of(id, round)});
    EXPECT_EQ(f.read("TOP.DAT"), test::records(best));

    // The run counter: its first line and every game's every line, each whole, in each game's
    // own order.
    std::istringstream lines(f.read("QDNUM.DAT"));
    std::map<int, std::vector<int>> by_game;
    std::string line;
    int count = 0;
    const std::regex whole("[0-9]+\r");
    while (std::getline(lines, line)) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "line " << count + 1 << ": " << line;
        const int value = std::stoi(line);
        if (count++ > 0) by_game[value / 1000].push_back(value % 1000);
    }
    EXPECT_EQ(count, 1 + games * rounds);
    std::vector<int> all_rounds(rounds);
    for (int r = 0; r < rounds; ++r) all_rounds[r] = r + 1;
    for (int id = 0; id < games; ++id) EXPECT_EQ(by_game[id], all_rounds) << "game " << id;

    EXPECT_EQ(f.names(), (std::vector<std::string>{".QDNUM.DAT.lock", ".TOP.DAT.lock", "QDNUM.DAT",
                                                   "TOP.DAT"}));
}

TEST(HighScoreRace, EntriesWaitingTogetherBehindAHeldLockAllLandOnceInTheListsOrder) {
    test::ScoreFolder f;
    // Eleven entries scoring 100, 90, ... 0; the new ones score 105, 95, ... 5 and one ties 50.
    std::vector<HighScoreEntry> old, fresh;
    for (int k = 0; k < high_scores_kept; ++k)
        old.push_back({"old" + std::to_string(k), "d", static_cast<float>(100 - 10 * k)});
    for (int k = 0; k < high_scores_kept; ++k)
        fresh.push_back({"new" + std::to_string(k), "d", static_cast<float>(105 - 10 * k)});
    fresh.push_back({"tie", "d", 50});
    f.write("TOP.DAT", test::records(old));
    int release[2], go[2];
    ASSERT_EQ(::pipe(release), 0);
    ASSERT_EQ(::pipe(go), 0);
    test::Child holder([&](int out) {
        ::close(release[1]);
        const FileLock lock(f.path / "TOP.DAT", "holding");
        test::tell(out, "held\n");
        char c;
        return ::read(release[0], &c, 1) == 0 ? 0 : 1;
    });
    ::close(release[0]);
    ASSERT_TRUE(holder.wait_for("held"));
    std::vector<std::unique_ptr<test::Child>> games;
    for (const HighScoreEntry& e : fresh)
        games.push_back(std::make_unique<test::Child>([&, e](int) {
            ::close(release[1]);
            ScriptedPlatform platform;
            Console con(platform);
            Game g(con, f.path);
            append_high_score(f.path, e.name, e.date, e.score);
            show_high_score_list(g, &e);
            return 0;
        }));
    ::usleep(200'000);  // every one in its wait
    ::close(release[1]);
    for (auto& g : games) {
        const test::ChildResult r = g->finish(std::chrono::seconds(20));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.output;
    }
    // The eleven best of all, each once, an entry tying an older one after it.
    std::vector<HighScoreEntry> all = old;
    all.insert(all.end(), fresh.begin(), fresh.end());
    std::stable_sort(all.begin(), all.end(), [](const HighScoreEntry& a, const HighScoreEntry& b) {
        return a.score > b.score;
    });
    all.resize(high_scores_kept);
    EXPECT_EQ(f.read("TOP.DAT"), test::records(all));
}

}  // namespace
}  // namespace quarn
