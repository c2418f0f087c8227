// Games whose writes wait together behind another game's lock, as a class starting or ending
// at once: once the lock is let go, every claim, run-counter line and result lands once, in an
// order that keeps the files' rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "data/file_append.hpp"
#include "data/file_lock.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Starts `n` children that each wait behind a lock of `file` another process holds, then lets
// that lock go; gives what each child told, once all are done.
std::vector<std::string> all_behind_a_held_lock(const std::filesystem::path& file, int n,
                                                const std::function<std::string(int)>& body) {
    int release[2];
    if (::pipe(release) != 0) return {};
    test::Child holder([&](int out) {
        ::close(release[1]);
        const FileLock lock(file, "holding");
        test::tell(out, "held\n");
        char c;
        return ::read(release[0], &c, 1) == 0 ? 0 : 1;
    });
    ::close(release[0]);
    if (!holder.wait_for("held")) return {};
    std::vector<std::unique_ptr<test::Child>> games;
    for (int i = 0; i < n; ++i)
        games.push_back(std::make_unique<test::Child>([&, i](int out) {
            ::close(release[1]);
            test::tell(out, body(i));
            return 0;
        }));
    ::usleep(200'000);  // every one of them in its wait
    ::close(release[1]);
    std::vector<std::string> told;
    for (auto& g : games) {
        const test::ChildResult r = g->finish(20s);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.output;
        told.push_back(r.output);
    }
    EXPECT_EQ(holder.finish().status, 0);
    return told;
}

// The value the file holds after `last` once one more game counts: one up, with the stored
// wrap of exactly 32767 to -32768.
int after(int last) {
    return last + 1 == 32767 ? -32768 : last + 1;
}

TEST(WaitingTogether, ClaimsAndExitAppendsEachCountOnceInOneUnbrokenSequenceAcrossTheWrap) {
    constexpr int games = 24;
    const TempFolder dir;
    dir.write("QDNUM.DAT", "32750\r\n");
    // Even ones are served games claiming their value, odd ones terminal runs ending with one
    // game started.
    const std::vector<std::string> told =
        all_behind_a_held_lock(dir.path / "QDNUM.DAT", games, [&](int i) {
            if (i % 2 == 1) {
                save_run_counter(dir.path, 1);
                return std::string();
            }
            return std::to_string(static_cast<int>(claim_run_counter(dir.path)));
        });
    ASSERT_EQ(told.size(), static_cast<std::size_t>(games));

    std::istringstream lines(dir.read("QDNUM.DAT"));
    std::vector<int> stored;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(std::regex_match(line, std::regex("-?[0-9]+\r"))) << line;
        stored.push_back(std::stoi(line));
    }
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(1 + games));
    for (std::size_t k = 1; k < stored.size(); ++k)
        EXPECT_EQ(stored[k], after(stored[k - 1])) << "line " << k + 1;
    // Each claim got a value of its own, the one it stored (32767 being stored as -32768).
    std::set<int> claimed;
    for (int i = 0; i < games; i += 2) claimed.insert(std::stoi(told[static_cast<std::size_t>(i)]));
    EXPECT_EQ(claimed.size(), static_cast<std::size_t>(games / 2));
    const std::set<int> lines_stored(stored.begin() + 1, stored.end());
    for (const int v : claimed) EXPECT_TRUE(lines_stored.count(v == 32767 ? -32768 : v)) << v;
}

TEST(WaitingTogether, ResultsEachLandOnceWholeUnderOneHeader) {
    constexpr int games = 24;
    const TempFolder dir;
    all_behind_a_held_lock(dir.path / "RESULTS.CSV", games, [&](int i) {
        GameResult r;
        r.joining_name = "pupil " + std::to_string(i);
        r.scores[0] = static_cast<float>(i);
        append_result(dir.path, r);
        return std::string();
    });
    std::istringstream lines(dir.read("RESULTS.CSV"));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string(results_header) + "\r");
    std::map<std::string, int> seen;
    const std::regex record(".*,pupil ([0-9]+),1,,,([0-9]+),,0,,no,no,\r");
    for (std::smatch m; std::getline(lines, line);) {
        ASSERT_TRUE(std::regex_match(line, m, record)) << line;
        EXPECT_EQ(m[1], m[2]);
        ++seen[m[1]];
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(games));
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << name;
}

// Most games of a class ending together find their records synced by another game's sync:
// those go at once, without their turn at the sync lock that a sync under way holds, and one
// whose records came after the last sync waits for it.
TEST(WaitingTogether, RecordsAnEarlierSyncCoveredGoWithoutWaitingForTheSyncLock) {
    const TempFolder dir;
    dir.write("QDNUM.DAT", "1\r\n");
    const std::filesystem::path file = dir.path / "QDNUM.DAT";
    struct statx sx {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        GTEST_SKIP() << "no birth times here: every game syncs for itself";
    const auto append = [&](const std::string& line) {
        // At once: no earlier append, its sync still to come, keeps the lock.
        const FileLock lock(file, "appending", 1s);
        return append_data_file(file, line, "appending", lock);
    };
    Appended first = append("2\r\n");
    Appended second = append("3\r\n");
    sync_appended(second, "syncing");  // the first's line with it
    Appended third = append("4\r\n");
    const int busy = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    auto covered = std::async(std::launch::async, [&] { sync_appended(first, "syncing"); });
    EXPECT_EQ(covered.wait_for(5s), std::future_status::ready);
    auto behind = std::async(std::launch::async, [&] { sync_appended(third, "syncing"); });
    EXPECT_EQ(behind.wait_for(200ms), std::future_status::timeout);
    ::flock(busy, LOCK_UN);
    ::close(busy);
    covered.get();
    behind.get();
    EXPECT_EQ(dir.read("QDNUM.DAT"), "1\r\n2\r\n3\r\n4\r\n");
}

}  // namespace
}  // namespace quarn
