// One folder, several Unix users: no player's game can be sent to another's files by a planted
// link, and every player can save, in a group folder (2775) and in a sticky one (1777).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include "app/playing_folder.hpp"
#include "app/translation.hpp"
#include "data/fatal_error.hpp"
#include "data/file_replace.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "data/supplied_files.hpp"
#include "data/verse_bank.hpp"
#include "other_users.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
gid_t group_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

// Player A's home (0700, holding a private diary) and a folder both players play in.
struct SharedFolder {
    test::OtherUsers users;
    TempFolder root;
    fs::path home, shared;
    // A copy of the supplied data files that every user can read: the build tree may lie in a
    // folder only its owner can enter.
    fs::path supplied;

    explicit SharedFolder(mode_t shared_mode) {
        if (!users.skip_reason.empty()) return;
        ::chmod(root.path.c_str(), 0755);
        home = root.path / "home-a";
        shared = root.path / "shared";
        fs::create_directory(home);
        fs::create_directory(shared);
        put(home / "diary.txt", "dear diary\n", users.a, 0640);
        users.give(home, users.a, 0700);
        EXPECT_EQ(::chown(shared.c_str(), 0, users.group_gid), 0);
        ::chmod(shared.c_str(), shared_mode);
        supplied = root.path / "supplied";
        fs::create_directory(supplied);
        if (const std::optional<fs::path> from = supplied_data_folder())
            for (const fs::directory_entry& e : fs::directory_iterator(*from))
                if (e.is_regular_file()) {
                    fs::copy_file(e.path(), supplied / e.path().filename());
                    ::chmod((supplied / e.path().filename()).c_str(), 0644);
                }
    }
    void put(const fs::path& p, const std::string& bytes, const test::TestUser& owner,
             mode_t mode) const {
        std::ofstream(p, std::ios::binary) << bytes;
        users.give(p, owner, mode);
    }
    void link(const fs::path& p, const fs::path& to, const test::TestUser& owner) const {
        fs::create_symlink(to, p);
        users.give(p, owner, 0);
    }
    std::string read(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs `work` as `who`: the report of a fatal error it ends with, or "" when it ended well.
    std::string as(const test::TestUser& who, mode_t mask, const std::function<void()>& work) {
        const test::ChildResult r = users.run_as(who, mask, [&](int) {
            work();
            return 0;
        });
        return r.status == 0      ? ""
               : r.output.empty() ? "status " + std::to_string(r.status)
                                  : r.output;
    }
    void home_untouched() const {
        EXPECT_EQ(read(home / "diary.txt"), "dear diary\n");
        EXPECT_EQ(mode_of(home / "diary.txt"), 0640u);
        EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
    }
};

#define SKIP_WITHOUT_USERS(f) \
    if (!(f).users.skip_reason.empty()) GTEST_SKIP() << (f).users.skip_reason

const std::string top_record = "\"A\",\"1-1-93\",500\r\n";

TEST(SharedFolder, ALinkAnotherPlayerPlantedIsNeverFollowed) {
    struct Case {
        const char* name;
        const char* link;                           // made by player B in the shared folder
        const char* to;                             // in player A's home
        const char* regular;                        // a data file there as well, or none
        std::function<void(const fs::path&)> play;  // what player A does
        std::string report;
    };
    HighScoreTable table;
    const Case cases[] = {
        {"the verse bank, read", "Quarn.Dat", "diary.txt", nullptr,
         [](const fs::path& d) { load_verse_bank(d); },
         "Path/File access error (reading Quarn.Dat)"},
        {"the verse bank, --translation", "Quarn.Dat", "diary.txt", nullptr,
         [](const fs::path& d) {
             // The readable copy of the supplied files stands beside the shared folder.
             choose_translation({d, false}, *find_translation("niv"), d.parent_path() / "supplied");
         },
         "Path/File access error (writing Quarn.Dat)"},
        {"the run counter", "QDNUM.DAT", "diary.txt", nullptr,
         [](const fs::path& d) { save_run_counter(d, 1); },
         "Path/File access error (appending to QDNUM.DAT)"},
        {"the list, rewritten", "TOP.DAT", "diary.txt", nullptr,
         [&](const fs::path& d) { rewrite_high_scores(table, d); },
         "Path/File access error (replacing TOP.DAT)"},
        {"the list, read", "TOP.DAT", "diary.txt", nullptr,
         [&](const fs::path& d) { load_high_scores(table, d, high_score_file); },
         "Path/File access error (reading TOP.DAT)"},
        {"a link to nowhere", "QDNUM.DAT", "new.txt", nullptr,
         [](const fs::path& d) { save_run_counter(d, 1); },
         "Path/File access error (appending to QDNUM.DAT)"},
        {"the lock file", ".QDNUM.DAT.lock", "diary.txt", "QDNUM.DAT",
         [](const fs::path& d) { save_run_counter(d, 1); },
         "Path/File access error (appending to QDNUM.DAT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder f(02775);
        SKIP_WITHOUT_USERS(f);
        f.link(f.shared / c.link, f.home / c.to, f.users.b);
        if (c.regular) f.put(f.shared / c.regular, "5\r\n", f.users.a, 0664);
        EXPECT_EQ(f.as(f.users.a, 002, [&] { c.play(f.shared); }), c.report);
        f.home_untouched();
        if (c.regular) {
            EXPECT_EQ(f.read(f.shared / c.regular), "5\r\n");
        }
    }
}

TEST(SharedFolder, AFolderOnTheWaySwappedForALinkIsNotFollowed) {
    SharedFolder f(02775);
    SKIP_WITHOUT_USERS(f);
    // A's own link to a counter in a folder of A's beside it, which B then swaps for a link.
    f.link(f.shared / "QDNUM.DAT", "class/QDNUM.DAT", f.users.a);
    f.link(f.shared / "class", f.home, f.users.b);
    f.put(f.home / "QDNUM.DAT", "5\r\n", f.users.a, 0600);
    for (const fs::path& folder : {f.shared, f.shared / "class"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(f.as(f.users.a, 022, [&] { save_run_counter(folder, 1); }),
                  "Path/File access error (appending to QDNUM.DAT)");
    }
    EXPECT_EQ(f.read(f.home / "QDNUM.DAT"), "5\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(f.home), fs::directory_iterator()), 2);
}

TEST(SharedFolder, LinksThePlayerOrTheFolderOwnerMadeStillWork) {
    SharedFolder f(02775);
    SKIP_WITHOUT_USERS(f);
    // Player A's own link in the shared folder, to a counter in A's home.
    f.put(f.home / "counter", "5\r\n", f.users.a, 0600);
    f.link(f.shared / "QDNUM.DAT", f.home / "counter", f.users.a);
    EXPECT_EQ(f.as(f.users.a, 022, [&] { save_run_counter(f.shared, 1); }), "");
    EXPECT_EQ(f.read(f.home / "counter"), "5\r\n6\r\n");
    // In a folder only A may write, any link is A's business, whoever made it.
    const fs::path own = f.root.path / "own";
    fs::create_directory(own);
    f.users.give(own, f.users.a, 0755);
    f.link(own / "QDNUM.DAT", f.home / "counter", f.users.b);
    EXPECT_EQ(f.as(f.users.a, 022, [&] { save_run_counter(own, 1); }), "");
    EXPECT_EQ(f.read(f.home / "counter"), "5\r\n6\r\n7\r\n");
}

TEST(SharedFolder, InAStickyFolderEveryPlayerSavesIntoAnothersFile) {
    SharedFolder f(01777);
    SKIP_WITHOUT_USERS(f);
    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += "\"P" + std::to_string(i) + "\",\"d\"," + std::to_string(900 - i * 10) + "\r\n";
    f.put(f.shared / "QDNUM.DAT", "5\r\n", f.users.a, 0666);
    f.put(f.shared / "TOP.DAT", eleven, f.users.a, 0666);
    // Player B appends and rewrites files only A may replace: both kept, whole, still A's.
    EXPECT_EQ(f.as(f.users.b, 022,
                   [&] {
                       save_run_counter(f.shared, 1);
                       append_high_score(f.shared, "B", "2-2-93", 950);
                       HighScoreTable table;
                       const int n = load_high_scores(table, f.shared, high_score_file_alt);
                       std::rotate(table.entries.begin(), table.entries.begin() + n - 1,
                                   table.entries.begin() + n);  // B's score first, as sorted
                       rewrite_high_scores(table, f.shared);
                   }),
              "");
    EXPECT_EQ(f.as(f.users.a, 022, [&] { save_run_counter(f.shared, 1); }), "");
    EXPECT_EQ(f.read(f.shared / "QDNUM.DAT"), "5\r\n6\r\n7\r\n");
    // Where the folder forbids the rename, no temporary copy is made first.
    EXPECT_EQ(f.as(f.users.b, 022,
                   [&] {
                       replace_data_file(f.shared / "QDNUM.DAT", "5\r\n6\r\n7\r\n", "replacing", {},
                                         [](const fs::path&) { std::_Exit(5); });
                   }),
              "");
    std::string expected = "\"B\",\"2-2-93\",950\r\n" + eleven;
    expected.erase(expected.rfind("\"P10\""));  // the twelfth record dropped
    EXPECT_EQ(f.read(f.shared / "TOP.DAT"), expected);
    EXPECT_EQ(mode_of(f.shared / "TOP.DAT"), 0666u);
    f.home_untouched();

    // A write that truly fails says why, and changes nothing.
    ::chmod((f.shared / "QDNUM.DAT").c_str(), 0444);
    EXPECT_EQ(f.as(f.users.b, 022, [&] { save_run_counter(f.shared, 1); }),
              "Permission denied (appending to QDNUM.DAT)");
    ::chmod((f.shared / "QDNUM.DAT").c_str(), 0666);
    EXPECT_EQ(f.as(f.users.b, 022,
                   [&] {
                       std::signal(SIGXFSZ, SIG_IGN);
                       const rlimit limit{8, 8};
                       ::setrlimit(RLIMIT_FSIZE, &limit);
                       save_run_counter(f.shared, 1);
                   }),
              "File too large (appending to QDNUM.DAT)");
    EXPECT_EQ(f.read(f.shared / "QDNUM.DAT"), "5\r\n6\r\n7\r\n");
    // No temporary file is left behind by any of it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(f.shared)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".QDNUM.DAT.lock", ".TOP.DAT.lock", "QDNUM.DAT",
                                               "TOP.DAT"}));
}

TEST(SharedFolder, LockFilesTakeTheModeOfTheirFileWhateverTheUmask) {
    SharedFolder f(02775);
    SKIP_WITHOUT_USERS(f);
    f.put(f.shared / "QDNUM.DAT", "5\r\n", f.users.a, 0664);
    EXPECT_EQ(f.as(f.users.a, 077, [&] { save_run_counter(f.shared, 1); }), "");
    EXPECT_EQ(mode_of(f.shared / ".QDNUM.DAT.lock"), 0664u);
    EXPECT_EQ(group_of(f.shared / ".QDNUM.DAT.lock"), f.users.group_gid);
    EXPECT_EQ(f.as(f.users.b, 022, [&] { save_run_counter(f.shared, 1); }), "");
    EXPECT_EQ(f.read(f.shared / "QDNUM.DAT"), "5\r\n6\r\n7\r\n");

    // One made before, that B cannot open at all, is named with its owner and mode.
    ::chmod((f.shared / ".QDNUM.DAT.lock").c_str(), 0600);
    EXPECT_EQ(f.as(f.users.b, 022, [&] { save_run_counter(f.shared, 1); }),
              "Lock file .QDNUM.DAT.lock cannot be opened: owned by " + f.users.a.name +
                  " with mode 0600 (locking QDNUM.DAT)");
    EXPECT_EQ(f.read(f.shared / "QDNUM.DAT"), "5\r\n6\r\n7\r\n");
}

TEST(SharedFolder, SeededAndNewFilesTakeTheUmaskAndTheFoldersGroup) {
    SharedFolder f(02775);
    SKIP_WITHOUT_USERS(f);
    EXPECT_EQ(f.as(f.users.a, 002, [&] { seed_playing_folder(f.shared, f.supplied); }), "");
    for (const char* name : data_file_names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mode_of(f.shared / name), 0664u);
        EXPECT_EQ(group_of(f.shared / name), f.users.group_gid);
    }
    // So the other player saves too; a file made new is made the same way.
    fs::remove(f.shared / "TOP.DAT");
    EXPECT_EQ(f.as(f.users.b, 002,
                   [&] {
                       save_run_counter(f.shared, 1);
                       append_high_score(f.shared, "B", "d", 5);
                   }),
              "");
    EXPECT_TRUE(f.read(f.shared / "QDNUM.DAT").ends_with("\n1\r\n"));
    EXPECT_EQ(mode_of(f.shared / "Top.Dat"), 0664u);
    EXPECT_EQ(group_of(f.shared / "Top.Dat"), f.users.group_gid);
}

// The kernel's guard against linking a file one may not write, off as some systems and
// containers have it, and put back afterwards.
class HardLinksUnguarded {
  public:
    HardLinksUnguarded() {
        std::ifstream(setting) >> before_;
        std::ofstream(setting) << "0\n";
        std::string now;
        std::ifstream(setting) >> now;
        changed_ = now == "0";
    }
    ~HardLinksUnguarded() {
        if (!before_.empty()) std::ofstream(setting) << before_ << "\n";
    }
    HardLinksUnguarded(const HardLinksUnguarded&) = delete;
    HardLinksUnguarded& operator=(const HardLinksUnguarded&) = delete;
    bool changed() const { return changed_; }

  private:
    static constexpr const char* setting = "/proc/sys/fs/protected_hardlinks";
    std::string before_;
    bool changed_ = false;
};

nlink_t links_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_nlink : 0;
}

TEST(SharedFolder, AHardLinkPlantedIsReplacedOrRefusedNeverWrittenInto) {
    const HardLinksUnguarded unguarded;
    if (!unguarded.changed()) GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
    GameResult result;
    result.joining_name = "$(id>~/pwned)";
    const std::string refused =
        "File has other links, which may lead to another user's file, and the folder forbids "
        "replacing it";
    HighScoreTable table;
    struct Case {
        const char* name;
        mode_t folder_mode;
        bool victim_is_a;  // else a third user's (root's) file that A's group may write
        const char* planted;
        std::function<void(const fs::path&)> play;
        std::string report;  // "" when the shared name is replaced by a file of its own
    };
    const Case cases[] = {
        {"A's script as the results, group folder", 02775, true, "RESULTS.CSV",
         [&](const fs::path& d) { append_result(d, result); }, ""},
        {"a third user's file as the counter, group folder", 02775, false, "QDNUM.DAT",
         [](const fs::path& d) { save_run_counter(d, 1); }, ""},
        {"A's script as the results, sticky folder", 01777, true, "RESULTS.CSV",
         [&](const fs::path& d) { append_result(d, result); }, ""},
        {"a third user's file as the results, sticky folder", 01777, false, "RESULTS.CSV",
         [&](const fs::path& d) { append_result(d, result); },
         refused + " (appending to RESULTS.CSV)"},
        {"a third user's file as the counter, sticky folder", 01777, false, "QDNUM.DAT",
         [](const fs::path& d) { save_run_counter(d, 1); }, refused + " (appending to QDNUM.DAT)"},
        {"a third user's file as the list, sticky folder", 01777, false, "TOP.DAT",
         [&](const fs::path& d) { rewrite_high_scores(table, d); },
         refused + " (replacing TOP.DAT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder f(c.folder_mode);
        SKIP_WITHOUT_USERS(f);
        // A folder everyone may enter, holding the file that B links into the shared folder.
        const fs::path open = f.root.path / "open", victim = open / "notes.sh";
        fs::create_directory(open);
        ::chmod(open.c_str(), 0755);
        const std::string script = "#!/bin/sh\necho 5\n";
        if (c.victim_is_a)
            f.put(victim, script, f.users.a, 0700);
        else
            f.put(victim, script, test::TestUser{"root", 0, 0}, 0660);
        EXPECT_EQ(f.as(f.users.b, 022,
                       [&] {
                           if (::link(victim.c_str(), (f.shared / c.planted).c_str()) != 0)
                               throw std::runtime_error("link failed");
                       }),
                  "");
        ASSERT_EQ(links_of(victim), 2u);
        EXPECT_EQ(f.as(f.users.a, 002, [&] { c.play(f.shared); }), c.report);
        EXPECT_EQ(f.read(victim), script);
        EXPECT_EQ(links_of(victim), c.report.empty() ? 1u : 2u);
        if (c.report.empty()) {
            EXPECT_EQ(links_of(f.shared / c.planted), 1u);
            EXPECT_NE(f.read(f.shared / c.planted), script);
            EXPECT_TRUE(f.read(f.shared / c.planted).starts_with(script));  // old lines kept
            EXPECT_EQ(mode_of(f.shared / c.planted) & 0111, 0u);
        }
        f.home_untouched();
    }
}

TEST(SharedFolder, SeedingNeverMakesAnythingThroughAnothersLink) {
    SharedFolder f(01777);
    SKIP_WITHOUT_USERS(f);
    f.link(f.shared / "class", f.home, f.users.b);
    const auto seed_as_a = [&](const fs::path& folder) {
        return f.users
            .run_as(f.users.a, 022,
                    [&](int out) {
                        try {
                            seed_playing_folder(folder, f.supplied);
                            return 0;
                        } catch (const FolderError& e) {
                            test::tell(out, e.what());
                            return 4;
                        }
                    })
            .output;
    };
    for (const fs::path& folder : {f.shared / "class", f.shared / "class" / "sub" / "deeper"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(seed_as_a(folder),
                  "quarn-drill: cannot make the data folder " + folder.string() +
                      ": a link on the way was made by another user, in a folder others can "
                      "write, and is not followed");
        f.home_untouched();
    }
    // A folder of A's own, made on the way down, is seeded as before.
    const fs::path own = f.shared / "a" / "class";
    EXPECT_EQ(seed_as_a(own), "");
    for (const char* name : data_file_names) EXPECT_TRUE(fs::is_regular_file(own / name)) << name;
}

// At start-up the game looks for what would stop its saves, writing nothing: the report each
// write would end with.
TEST(SharedFolder, WhatWouldStopASaveIsFoundWithoutWriting) {
    SharedFolder f(01777);
    SKIP_WITHOUT_USERS(f);
    f.put(f.shared / "QDNUM.DAT", "5\r\n", f.users.a, 0666);
    f.put(f.shared / "TOP.DAT", top_record, f.users.a, 0666);
    f.put(f.shared / "RESULTS.CSV", "", f.users.b, 0666);
    const auto blockers = [&](const test::TestUser& who) {
        const test::ChildResult r = f.users.run_as(who, 022, [&](int out) {
            for (const char* name : {"QDNUM.DAT", "TOP.DAT", "RESULTS.CSV"}) {
                const std::optional<FatalError> why =
                    write_blocker(f.shared / name, std::string("appending to ") + name,
                                  std::string_view(name) == "RESULTS.CSV");
                test::tell(out, (why ? why->text() : "none") + "\n");
            }
            return 0;
        });
        return r.output;
    };
    EXPECT_EQ(blockers(f.users.a), "none\nnone\nnone\n");
    // B's lock files that A may not open, and B's link in the list's place.
    f.put(f.shared / ".QDNUM.DAT.lock", "", f.users.b, 0600);
    f.put(f.shared / ".RESULTS.CSV.lock", "", f.users.b, 0600);
    fs::rename(f.shared / "TOP.DAT", f.root.path / "TOP.DAT");
    f.link(f.shared / "TOP.DAT", f.root.path / "TOP.DAT", f.users.b);
    const std::string listing = [&] {
        std::string names;
        for (const auto& e : fs::directory_iterator(f.shared))
            names += e.path().filename().string();
        return names;
    }();
    EXPECT_EQ(blockers(f.users.a), "Lock file .QDNUM.DAT.lock cannot be opened: owned by " +
                                       f.users.b.name +
                                       " with mode 0600 (locking QDNUM.DAT)\n"
                                       "Path/File access error (appending to TOP.DAT)\n"
                                       "Lock file .RESULTS.CSV.lock cannot be opened: owned by " +
                                       f.users.b.name + " with mode 0600 (locking RESULTS.CSV)\n");
    // A file A may not write, and one with another name that the folder forbids A to replace.
    ::chmod((f.shared / "QDNUM.DAT").c_str(), 0444);
    ::chmod((f.shared / ".RESULTS.CSV.lock").c_str(), 0666);
    ASSERT_EQ(::link((f.shared / "RESULTS.CSV").c_str(), (f.root.path / "other").c_str()), 0);
    ::chmod((f.shared / ".QDNUM.DAT.lock").c_str(), 0666);
    EXPECT_EQ(blockers(f.users.a),
              "Permission denied (appending to QDNUM.DAT)\n"
              "Path/File access error (appending to TOP.DAT)\n"
              "File has other links, which may lead to another user's file, and the folder "
              "forbids replacing it (appending to RESULTS.CSV)\n");
    // Nothing was made or changed by looking.
    std::string after;
    for (const auto& e : fs::directory_iterator(f.shared)) after += e.path().filename().string();
    EXPECT_EQ(after, listing);
    EXPECT_EQ(f.read(f.shared / "QDNUM.DAT"), "5\r\n");
    f.home_untouched();
}

}  // namespace
}  // namespace quarn
