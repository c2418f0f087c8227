#include "data/file_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

#include "base/stop_signal.hpp"
#include "child_process.hpp"
#include "data/record_file.hpp"
#include "data/run_counter.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Holds the lock of `file` in another process, as another game would, until the child is
// killed or `for_how_long` passes.
test::Child holder(const std::filesystem::path& file, std::chrono::milliseconds for_how_long) {
    return test::Child([=](int out) {
        const FileLock lock(file, "holding");
        test::tell(out, "held\n");
        ::usleep(static_cast<useconds_t>(for_how_long.count() * 1000));
        return 0;
    });
}

TEST(FileLock, EverySpellingAndEveryLinkShareOneLockBesideTheFile) {
    const TempFolder dir;
    std::filesystem::create_directory(dir.path / "shared");
    std::filesystem::create_symlink("shared/TOP.DAT", dir.path / "Top.Dat");
    EXPECT_EQ(lock_file_of(dir.path / "TOP.DAT"), dir.path / ".TOP.DAT.lock");
    EXPECT_EQ(lock_file_of(dir.path / "top.dat"), dir.path / ".TOP.DAT.lock");
    EXPECT_EQ(lock_file_of(dir.path / "Top.Dat"), dir.path / "shared" / ".TOP.DAT.lock");
}

TEST(FileLock, AnotherGamesLockIsWaitedForThenTheWorkGoesOn) {
    const TempFolder dir;
    dir.write("QDNUM.DAT", "5\r\n");
    test::Child other = holder(dir.path / "QDNUM.DAT", 300ms);
    ASSERT_TRUE(other.wait_for("held"));
    const auto start = std::chrono::steady_clock::now();
    save_run_counter(dir.path, 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);  // it did wait
    EXPECT_EQ(dir.read("QDNUM.DAT"), "5\r\n6\r\n");
    EXPECT_EQ(other.finish().status, 0);
}

TEST(FileLock, ALockThatStaysTakenEndsTheWaitWithTheReport) {
    const TempFolder dir;
    test::Child stuck = holder(dir.path / "QDNUM.DAT", 60s);
    ASSERT_TRUE(stuck.wait_for("held"));
    try {
        const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 200ms);
        ADD_FAILURE() << "locked";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "File in use by another game (appending to QDNUM.DAT)");
    }
}

TEST(FileLock, EachLockIsItsOwnEvenWithinOneProgramAndWorkUnderOneHandsItDown) {
    const TempFolder dir;
    dir.write("QDNUM.DAT", "5\r\n");
    {
        const FileLock outer(dir.path / "QDNUM.DAT", "outer", 200ms);
        // Another thread of this program waits for it, as another game would.
        std::thread other([&] {
            try {
                const FileLock lock(dir.path / "qdnum.dat", "appending to QDNUM.DAT", 100ms);
                ADD_FAILURE() << "locked twice";
            } catch (const FatalError& e) {
                EXPECT_EQ(e.text(), "File in use by another game (appending to QDNUM.DAT)");
            }
        });
        other.join();
        // Work under it is handed the lock instead of waiting for itself.
        RecordWriter out(dir.path / "QDNUM.DAT", WriteMode::append, {&outer});
        out.write_record({6.0f});
        out.close();
    }
    EXPECT_EQ(dir.read("QDNUM.DAT"), "5\r\n6\r\n");
    // Let go: another process takes it at once.
    const test::ChildResult r = test::run_in_child([&](int) {
        const FileLock lock(dir.path / "QDNUM.DAT", "other", 0ms);
        return 0;
    });
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(FileLock, AGamesCancelEndsItsWaitAtOnce) {
    const TempFolder dir;
    test::Child stuck = holder(dir.path / "QDNUM.DAT", 60s);
    ASSERT_TRUE(stuck.wait_for("held"));
    Cancel cancel;
    const auto start = std::chrono::steady_clock::now();
    std::thread server([&] {
        std::this_thread::sleep_for(100ms);
        cancel.request(3);
    });
    try {
        const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 60s, &cancel);
        ADD_FAILURE() << "locked";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.status, 3);
    }
    server.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(FileLock, ATerminatingSignalEndsALongWaitAtOnce) {
    const TempFolder dir;
    test::Child stuck = holder(dir.path / "QDNUM.DAT", 60s);
    ASSERT_TRUE(stuck.wait_for("held"));
    test::Child waiting([&](int out) {
        // The terminal's handlers: note the signal, do not restart what it interrupts.
        struct sigaction sa {};
        sa.sa_handler = note_stop_signal;
        ::sigaction(SIGTERM, &sa, nullptr);
        test::tell(out, "waiting\n");
        const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 60s);
        return 0;
    });
    ASSERT_TRUE(waiting.wait_for("waiting"));
    ::usleep(100'000);  // into the wait
    const auto start = std::chrono::steady_clock::now();
    ::kill(waiting.pid(), SIGTERM);
    const test::ChildResult r = waiting.finish(5s);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// What a wait leaves in its process once it is over: no timer, and the wake signal's
// disposition as it was. Empty when nothing is left.
std::string left_behind() {
    std::string left;
    struct sigaction now {};
    ::sigaction(SIGRTMAX, nullptr, &now);
    if (now.sa_handler != SIG_DFL) left += "a wake-signal handler ";
    std::ifstream timers("/proc/self/timers");
    if (std::string line; std::getline(timers, line)) left += "a timer: " + line;
    return left;
}

TEST(FileLock, WaitsInSeveralThreadsTakeItInTurnEndOnTheirOwnAndLeaveNothingBehind) {
    const TempFolder dir;
    test::Child other = holder(dir.path / "QDNUM.DAT", 300ms);
    ASSERT_TRUE(other.wait_for("held"));
    const test::ChildResult r = test::run_in_child([&](int out) {
        std::atomic<int> inside{0}, took{0}, gave_up{0};
        std::vector<std::thread> games;
        for (int i = 0; i < 4; ++i)
            games.emplace_back([&] {
                const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 10s);
                if (inside.fetch_add(1) != 0) test::tell(out, "two inside at once\n");
                std::this_thread::sleep_for(5ms);
                inside.fetch_sub(1);
                ++took;
            });
        // One whose bound passes while the others still wait, every signal blocked in it.
        games.emplace_back([&] {
            sigset_t all;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
            try {
                const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 100ms);
            } catch (const FatalError& e) {
                if (e.text() == "File in use by another game (appending to QDNUM.DAT)") ++gave_up;
            }
        });
        for (std::thread& t : games) t.join();
        test::tell(out, left_behind());
        return took == 4 && gave_up == 1 ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
}

TEST(FileLock, ASignalTakenByAnotherThreadEndsTheWaitToo) {
    const TempFolder dir;
    test::Child stuck = holder(dir.path / "QDNUM.DAT", 60s);
    ASSERT_TRUE(stuck.wait_for("held"));
    test::Child waiting([&](int out) {
        struct sigaction sa {};
        sa.sa_handler = note_stop_signal;
        ::sigaction(SIGTERM, &sa, nullptr);
        int status = 0;
        std::thread game([&] {
            // The signal can only reach the other thread, which does not wait for the lock.
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
            test::tell(out, "waiting\n");
            try {
                const FileLock lock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 60s);
            } catch (const ProgramEnd& e) {
                status = e.status;
            }
        });
        game.join();
        return status;
    });
    ASSERT_TRUE(waiting.wait_for("waiting"));
    ::usleep(100'000);  // into the wait
    ::kill(waiting.pid(), SIGTERM);
    const test::ChildResult r = waiting.finish(5s);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 128 + SIGTERM);
}

TEST(FileLock, ALockFileThatIsNoPlainFileIsRefused) {
    const TempFolder dir;
    for (const char* kind : {"fifo", "link"}) {
        SCOPED_TRACE(kind);
        const std::filesystem::path lock = dir.path / ".QDNUM.DAT.lock";
        std::filesystem::remove(lock);
        if (std::string(kind) == "fifo")
            ::mkfifo(lock.c_str(), 0600);
        else
            std::filesystem::create_symlink(dir.path / "elsewhere", lock);
        EXPECT_THROW(FileLock(dir.path / "QDNUM.DAT", "appending to QDNUM.DAT", 0ms), FatalError);
        EXPECT_FALSE(dir.has("elsewhere"));
    }
}

// A game killed while it wrote leaves its temporary file; the next game to take that file's
// lock removes it once its writer is gone, and nothing else.
TEST(FileLock, TakingTheLockRemovesLeftoversOfGamesThatAreGone) {
    const TempFolder dir;
    dir.write("TOP.DAT", "\"A\",\"B\",9\r\n");
    const auto aged = [&](const char* name, std::chrono::seconds age) {
        dir.write(name, "part of a list");
        const auto when = std::chrono::system_clock::now() - age;
        const timespec t{std::chrono::system_clock::to_time_t(when), 0};
        const timespec times[] = {t, t};
        ::utimensat(AT_FDCWD, (dir.path / name).c_str(), times, 0);
    };
    aged(".TOP.DAT.a1B2c3", 2min);       // its writer gone: removed
    aged(".Top.Dat.ZZZZZZ", 48h);        // a day old, in another spelling: removed
    aged(".TOP.DAT.bak.q9Q9q9", 10min);  // a backup's leftover: removed
    aged(".TOP.DAT.1.x7Y8z9", 10min);    // the teacher's backup's: removed
    aged(".top.dat.12.AbCdEf", 48h);     // a later one's: removed
    aged(".TOP.DAT.1x.AbCdEf", 48h);     // not a name the game makes: kept
    aged(".TOP.DAT.fresh1", 5s);         // maybe being written this moment: kept
    aged(".TOP.DAT.held12", 10min);      // its writer still there: kept
    aged(".TOP.DAT.toolong", 48h);       // not a name the game makes: kept
    aged(".QDNUM.DAT.a1B2c3", 48h);      // another file's: kept
    test::Child writer([&](int out) {
        const int fd = ::open((dir.path / ".TOP.DAT.held12").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        test::tell(out, "held\n");
        ::pause();
        return 0;
    });
    ASSERT_TRUE(writer.wait_for("held"));
    { const FileLock lock(dir.path / "TOP.DAT", "reading TOP.DAT"); }
    EXPECT_EQ(dir.listing(),
              ".QDNUM.DAT.a1B2c3 .TOP.DAT.1x.AbCdEf .TOP.DAT.fresh1 .TOP.DAT.held12 .TOP.DAT.lock "
              ".TOP.DAT.toolong TOP.DAT");
}

}  // namespace
}  // namespace quarn
