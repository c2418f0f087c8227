// Every way a data file can fail to be had reaches the program as one FatalError naming the
// file and the action, from every entry point of the data files, never as another exception.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "child_process.hpp"
#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_replace.hpp"
#include "data/high_score_file.hpp"
#include "data/record_file.hpp"
#include "data/run_counter.hpp"
#include "data/verse_bank.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

TEST(FailingFiles, EveryEntryPointEndsInTheFatalErrorReport) {
    const TempFolder dir;
    std::ofstream(dir.path / "a file") << "x";
    const fs::path looped = dir.path / "looped", folders = dir.path / "folders";
    fs::create_directory(looped);
    fs::create_directory(folders);
    for (const char* name : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"}) {
        fs::create_symlink(name, looped / name);  // each a link to itself
        fs::create_directory(folders / name);
    }
    fs::create_symlink("loop", dir.path / "loop");

    struct Where {
        const char* name;
        fs::path folder;
    };
    const Where places[] = {
        {"links to themselves", looped},
        {"folders in the files' place", folders},
        {"a folder that is a file", dir.path / "a file"},
        {"a folder that is not there", dir.path / "nowhere"},
        {"a folder that is a loop of links", dir.path / "loop"},
        {"a folder name too long", dir.path / std::string(300, 'x')},
    };
    HighScoreTable table;
    struct Entry {
        const char* name;
        std::function<void(const fs::path&)> call;
    };
    const Entry entries[] = {
        {"load_run_counter", [](const fs::path& d) { load_run_counter(d); }},
        {"save_run_counter", [](const fs::path& d) { save_run_counter(d, 1); }},
        {"load_verse_bank", [](const fs::path& d) { load_verse_bank(d); }},
        {"load_high_scores", [&](const fs::path& d) { load_high_scores(table, d, "TOP.DAT"); }},
        {"load_high_scores_if_any",
         [&](const fs::path& d) { load_high_scores_if_any(table, d, "TOP.DAT"); }},
        {"append_high_score", [](const fs::path& d) { append_high_score(d, "A", "B", 1); }},
        {"rewrite_high_scores", [&](const fs::path& d) { rewrite_high_scores(table, d); }},
        {"replace_data_file", [](const fs::path& d) { replace_data_file(d / "TOP.DAT", "", "x"); }},
    };
    for (const Where& w : places) {
        for (const Entry& e : entries) {
            SCOPED_TRACE(std::string(w.name) + ", " + e.name);
            // A list that is not there is an empty one, wherever it is not.
            const bool empty_list = std::string_view(e.name) == "load_high_scores_if_any" &&
                                    w.folder == dir.path / "nowhere";
            try {
                e.call(w.folder);
                if (!empty_list) ADD_FAILURE() << "no failure";
            } catch (const FatalError& f) {
                EXPECT_FALSE(f.message.empty());
                EXPECT_FALSE(f.location.empty());
            } catch (const std::exception& x) {
                ADD_FAILURE() << "not a FatalError: " << x.what();
            }
        }
    }
    // Nothing was made anywhere on the way.
    EXPECT_EQ(dir.listing(), "a file folders loop looped");
    EXPECT_EQ(std::distance(fs::directory_iterator(looped), fs::directory_iterator()), 3);
}

// A file larger than any data file (a sparse one of gigabytes takes no room on disk) is refused
// before any of it is read or copied, from every way in; one just below the limit is read.
TEST(FailingFiles, AFileLargerThanAnyDataFileIsRefusedUnread) {
    const TempFolder dir;
    const auto sized = [&](const char* name, std::size_t size) {
        std::ofstream(dir.path / name, std::ios::binary) << "1\r\n";
        fs::resize_file(dir.path / name, size);
    };
    constexpr std::size_t huge = std::size_t{2} << 30;
    for (const char* name : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"}) sized(name, huge);
    HighScoreTable table;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* report;
    };
    const Case cases[] = {
        {"the verse bank", [&] { load_verse_bank(dir.path); }, "reading Quarn.Dat"},
        {"the run counter", [&] { load_run_counter(dir.path); }, "reading QDNUM.DAT"},
        {"the run counter, saved", [&] { save_run_counter(dir.path, 1); }, "reading QDNUM.DAT"},
        {"the list", [&] { load_high_scores_if_any(table, dir.path, "TOP.DAT"); },
         "reading TOP.DAT"},
        {"the list, appended to", [&] { append_high_score(dir.path, "A", "B", 1); },
         "appending to TOP.DAT"},
        {"a copy of the list", [&] { (void)read_data_file(dir.path / "TOP.DAT", "copying"); },
         "copying"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& f) {
            EXPECT_EQ(f.text(), std::string("File too large (") + c.report + ")");
        }
    }
    EXPECT_EQ(fs::file_size(dir.path / "TOP.DAT"), huge);  // nothing written
    sized("TOP.DAT", data_file_limit);
    EXPECT_EQ(read_data_file(dir.path / "TOP.DAT", "reading")->size(), data_file_limit);
    sized("TOP.DAT", data_file_limit + 1);
    EXPECT_THROW(read_data_file(dir.path / "TOP.DAT", "reading"), FatalError);
    // The list, which the server reads while every game waits, has a lower limit of its own.
    // One record, then a Ctrl+Z, after which nothing is read.
    std::ofstream(dir.path / "TOP.DAT", std::ios::binary) << "\"A\",\"B\",1\r\n\x1a";
    fs::resize_file(dir.path / "TOP.DAT", high_score_file_limit);
    EXPECT_EQ(load_high_scores(table, dir.path, "TOP.DAT"), 1);
    fs::resize_file(dir.path / "TOP.DAT", high_score_file_limit + 1);
    EXPECT_THROW(load_high_scores(table, dir.path, "TOP.DAT"), FatalError);
}

// A data file larger than the memory the program may have (a hand-made one, or one that grew
// from a fault) ends in the report and its exit status, not in an abort.
TEST(FailingFiles, AFileLargerThanMemoryEndsInTheReport) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer keeps its own memory, past any address-space limit";
#endif
    const TempFolder dir;
    {
        std::ofstream out(dir.path / "QDNUM.DAT", std::ios::binary);
        const std::string record = "\"A NAME\",\"1-1-93\",500\r\n";
        std::string block;
        for (int i = 0; i < 4096; ++i) block += record;
        for (int i = 0; i < 300; ++i) out << block;  // about 28 MB, below the size limit
    }
    const test::ChildResult r = test::run_in_child([&](int) {
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t room = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (24 << 20);
        const rlimit limit{room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 98;
        load_run_counter(dir.path);
        return 0;
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "Out of memory (reading QDNUM.DAT)");
}

}  // namespace
}  // namespace quarn
