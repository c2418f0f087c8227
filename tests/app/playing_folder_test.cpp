// The choice of playing folder, the per-user folder's name, and seeding a folder with the
// supplied data files without ever overwriting one.
#include "app/playing_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "user_folders.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The order of choice is a folder named with --folder, then the starting folder if it holds at
// least one data file, then the per-user folder. Each row builds a starting folder and checks both
// the path chosen and the seeded flag.
TEST(PlayingFolder, AnyDataFileKeepsTheStartingFolderElseThePerUserOne) {
    struct Case {
        const char* name;
        std::vector<const char*> files;  // in the starting folder
        bool named;                      // --folder given
        enum { start, per_user, named_folder } expect;
    };
    // File names are compared whole but without regard to case: "top.dat" keeps the starting
    // folder, "Quarn.Dat.bak" does not. One of the three files is enough.
    const Case cases[] = {
        {"no data file", {}, false, Case::per_user},
        {"other files only", {"notes.txt", "Quarn.Dat.bak"}, false, Case::per_user},
        {"a verse bank alone", {"Quarn.Dat"}, false, Case::start},
        {"a run counter alone", {"QDNUM.DAT"}, false, Case::start},
        {"a list in lower case", {"top.dat"}, false, Case::start},
        {"all three", {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"}, false, Case::start},
        {"--folder over a full starting folder", {"Quarn.Dat"}, true, Case::named_folder},
        {"--folder over an empty one", {}, true, Case::named_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs folders of its own, or a data file written for one row would decide the
        // next.
        UserFolders u;
        // The stream is a temporary, so the file is written and closed before the choice is made.
        for (const char* f : c.files) std::ofstream(u.start / f) << "0\r\n";
        const fs::path named = u.root.path / "named";
        const PlayingFolder got =
            choose_playing_folder(c.named ? std::optional(named) : std::nullopt, u.start);
        switch (c.expect) {
            case Case::start:
                EXPECT_EQ(got.path, u.start);
                // The player's own starting folder is not marked for seeding, though it may hold
                // only one of the three files.
                EXPECT_FALSE(got.seeded);
                break;
            case Case::per_user:
                EXPECT_EQ(got.path, u.per_user);
                // seeded is true while the checks below find that no folder was made, so it tells
                // what the choice calls for, not what has been done.
                EXPECT_TRUE(got.seeded);
                break;
            case Case::named_folder:
                EXPECT_EQ(got.path, named);
                EXPECT_TRUE(got.seeded);
                break;
        }
        // Choosing changes nothing on disk.
        EXPECT_FALSE(fs::exists(u.home / ".local"));
        EXPECT_FALSE(fs::exists(named));
    }
}

// Relative paths are resolved against the current folder at the time of the call, so the result
// stays right if the program changes folder later.
TEST(PlayingFolder, ChoiceGivesAnAbsolutePath) {
    UserFolders u;
    const fs::path old = fs::current_path();
    fs::current_path(u.root.path);
    const PlayingFolder named = choose_playing_folder(fs::path("games/"), ".");
    // Without this file the starting folder would hold no data file, and the second call would
    // choose the per-user folder.
    std::ofstream(u.root.path / "QDNUM.DAT") << "0\r\n";
    const PlayingFolder here = choose_playing_folder(std::nullopt, ".");
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before the temporary folders go.
    fs::current_path(old);
    // The slash at the end of "games/" has to be gone, as std::filesystem treats "games/" and
    // "games" as different paths; likewise "." must not linger in the path below.
    EXPECT_EQ(named.path, u.root.path / "games");
    EXPECT_EQ(here.path, u.root.path);
}

// XDG_DATA_HOME counts only when it is an absolute path; empty or relative, it is passed over in
// favour of .local/share under HOME. With neither usable there is no folder to name, and
// FolderError is thrown.
TEST(PlayingFolder, PerUserFolderFollowsXdgDataHomeThenHome) {
    struct Case {
        const char* name;
        const char* home;
        const char* xdg;
        const char* expect;  // nullptr: no folder can be named
    };
    const Case cases[] = {
        {"HOME alone", "/home/ann", nullptr, "/home/ann/.local/share/quarn-drill"},
        {"XDG_DATA_HOME", "/home/ann", "/data/ann", "/data/ann/quarn-drill"},
        {"an empty XDG_DATA_HOME", "/home/ann", "", "/home/ann/.local/share/quarn-drill"},
        {"a relative XDG_DATA_HOME", "/home/ann", "data", "/home/ann/.local/share/quarn-drill"},
        {"XDG_DATA_HOME without HOME", nullptr, "/data/ann", "/data/ann/quarn-drill"},
        {"no HOME", nullptr, nullptr, nullptr},
        {"an empty HOME", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value stands for a variable that is not set, "" for one that is set but empty.
        // Both variables are fixed in each row so that the environment of the test run cannot leak
        // in.
        ScopedEnv home("HOME", c.home), xdg("XDG_DATA_HOME", c.xdg);
        if (c.expect) {
            EXPECT_EQ(user_data_folder(), fs::path(c.expect));
            continue;
        }
        try {
            user_data_folder();
            // Reached only when nothing was thrown, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << "a folder without HOME";
        } catch (const FolderError& e) {
            // An empty HOME gets the same message as one that is not set.
            EXPECT_STREQ(e.what(),
                         "quarn-drill: HOME is not set, so there is no per-user data folder; "
                         "start the game in a folder that holds its data files, or name one "
                         "with --folder DIR");
        }
    }
}

// Seeds an empty place first, then seeds again after one file was changed, one renamed and
// changed, and one removed. Only the removed one may come back.
TEST(PlayingFolder, SeedingCopiesOnceAndNeverOverwrites) {
    UserFolders u;
    const std::optional<fs::path> supplied = supplied_data_folder();
    ASSERT_TRUE(supplied);
    seed_playing_folder(u.per_user, supplied);  // makes the folder and its parents
    for (const char* name : data_file_names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_bytes(u.per_user / name), file_bytes(source_data() / name));
    }

    // A player's files stay as they are, whatever their letter case; only a missing one is
    // copied in again, and nothing else is left in the folder.
    std::ofstream(u.per_user / "QDNUM.DAT", std::ios::binary | std::ios::trunc) << "3\r\n7\r\n";
    // With the name in lower case, a seeding that looked for "TOP.DAT" exactly would add a second
    // list on a file system that tells case apart.
    fs::rename(u.per_user / "TOP.DAT", u.per_user / "top.dat");
    std::ofstream(u.per_user / "top.dat", std::ios::binary | std::ios::trunc)
        << "\"A\",\"B\",9\r\n";
    fs::remove(u.per_user / "Quarn.Dat");
    seed_playing_folder(u.per_user, supplied);
    EXPECT_EQ(file_bytes(u.per_user / "QDNUM.DAT"), "3\r\n7\r\n");
    EXPECT_EQ(file_bytes(u.per_user / "top.dat"), "\"A\",\"B\",9\r\n");
    EXPECT_EQ(file_bytes(u.per_user / "Quarn.Dat"), file_bytes(source_data() / "Quarn.Dat"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(u.per_user))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted by byte: "QDNUM.DAT" before
    // "Quarn.Dat", as 'D' precedes 'u', and lower case last.
    std::sort(names.begin(), names.end());
    // The exact list also shows that no half-made copy and no second TOP.DAT was left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"QDNUM.DAT", "Quarn.Dat", "top.dat"}));
}

TEST(PlayingFolder, SeedingFailuresSayWhy) {
    UserFolders u;
    std::ofstream(u.root.path / "a file") << "x";
    // With Quarn.Dat present, QDNUM.DAT is the first file found lacking, and so the one the last
    // row's message names.
    std::ofstream(u.start / "Quarn.Dat") << "x";
    struct Case {
        const char* name;
        fs::path folder;
        bool supplied;
        std::string error;  // empty: no failure
    };
    // The first two messages are given only up to the colon, since the system's own reason follows
    // and its wording varies.
    const Case cases[] = {
        {"the folder is a file", u.root.path / "a file", true,
         "quarn-drill: cannot make the data folder " + (u.root.path / "a file").string() + ": "},
        {"under a file", u.root.path / "a file" / "sub", true,
         "quarn-drill: cannot make the data folder " + (u.root.path / "a file" / "sub").string() +
             ": "},
        {"no supplied copies for a lacking file", u.start, false,
         "quarn-drill: cannot copy QDNUM.DAT into " + u.start.string() +
             ": the supplied data files were not found (looked beside the program and in " +
             QUARN_DATA_DIR + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            seed_playing_folder(c.folder, c.supplied ? supplied_data_folder() : std::nullopt);
            ADD_FAILURE() << "seeded";
        } catch (const FolderError& e) {
            // Comparing the beginning is enough for every row; on a mismatch the full message is
            // printed.
            EXPECT_TRUE(std::string(e.what()).starts_with(c.error)) << e.what();
        }
    }
    // A folder that holds all three needs nothing supplied.
    for (const char* name : data_file_names) std::ofstream(u.start / name) << "0\r\n";
    // The supplied folder is needed only when a file has to be copied, so its absence is no error
    // here.
    EXPECT_NO_THROW(seed_playing_folder(u.start, std::nullopt));
}

TEST(PlayingFolder, TheBuildTreeMirrorsTheInstallSoSuppliedFilesAreFound) {
    // The test program sits where the game does in the build tree, one folder below its top.
    const std::optional<fs::path> supplied = supplied_data_folder();
    ASSERT_TRUE(supplied);
    // On Linux this link leads to the running program's file, whatever the current folder or the
    // name it was started by.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // lexically_normal folds any ".." steps in the text of the path alone, so supplied_data_folder
    // must return its path in that same folded form to compare equal.
    EXPECT_EQ(*supplied, (program.parent_path() / QUARN_BIN_TO_DATA).lexically_normal());
    for (const char* name : data_file_names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_bytes(*supplied / name), file_bytes(source_data() / name));
    }
}

}  // namespace
}  // namespace quarn
