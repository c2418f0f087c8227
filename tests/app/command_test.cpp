// The command line carried out: what each command prints, which folder the game is handed,
// and what is made on disk before it starts.
#include "app/command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/playing_folder.hpp"
#include "app/translation.hpp"
#include "user_folders.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// What one run left behind. An empty `played` means that the callback standing for the game was
// not called, which is how the tests tell that the game did not start.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::optional<fs::path> played;  // the folder handed to the game, if it was started
};

// Runs the command in this process with an argument vector like the one main() gets. The pointers
// lead into the strings of `args`, so the program name is inserted before any is taken: a later
// insertion could move the strings. The game is replaced by a callback that notes its folder and
// returns 0.
Outcome run(std::vector<std::string> args, const fs::path& start, bool has_terminal = true) {
    args.insert(args.begin(), "quarn-drill");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // The C convention: argv[argc] is null, and the null is not counted in the argc passed below.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    Outcome r;
    r.status = run_command(static_cast<int>(args.size()), argv.data(), start, has_terminal, out,
                           err, [&](const fs::path& folder) {
                               r.played = folder;
                               return 0;
                           });
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The bytes of a data file with CR LF after each record, the last included. An empty record gives
// a bare line end, which the test of a broken list uses.
std::string list(std::initializer_list<std::string> records) {
    std::string out;
    for (const std::string& r : records) out += r + "\r\n";
    return out;
}

TEST(Command, ScoresPrintTheListBestFirstWithoutChangingIt) {
    UserFolders u;
    // Twelve records, out of order. Sorted by score, the wholly empty one (0) comes tenth, ahead
    // of `eleventh` (also 0, but later in the file), and Duo's -50 comes last. So nine rows are
    // printed: the tenth place is left out and not given to the next entry. The escape byte sits
    // in an ordinary literal between two raw ones, as a raw string takes "\x1b" as four plain
    // characters.
    const std::string top = list({
        R"("ann","01-01-93",120)",
        R"("","",0)",
        R"("Bo Li","2/3",640)",
        R"("esc)"
        "\x1b"
        R"([2J","x",300)",
        R"("Tie","later",120)",
        R"("Duo","d",-50)",
        R"("c","",5)",
        R"("d","",4)",
        R"("e","",3)",
        R"("f","",2)",
        R"("g","",1)",
        R"("eleventh","",0)",
    });
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the command reads it. The other tests write their files the same way.
    std::ofstream(u.start / "TOP.DAT", std::ios::binary) << top;
    const Outcome r = run({"--scores"}, u.start);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Names in capitals as the game shows them, dates as stored, ten places, ties in file
    // order, a wholly empty entry left out, control bytes shown as '?'.
    EXPECT_EQ(r.out,
              "RANK  NAME     DATE      SCORE\n"
              "   1  BO LI    2/3         640\n"
              "   2  ESC?[2J  x           300\n"
              "   3  ANN      01-01-93    120\n"
              "   4  TIE      later       120\n"
              "   5  C                      5\n"
              "   6  D                      4\n"
              "   7  E                      3\n"
              "   8  F                      2\n"
              "   9  G                      1\n"
              "Translation in use: none, as there is no Quarn.Dat in " +
                  u.start.string() + "\n");
    EXPECT_FALSE(r.played);
    // Byte for byte as written: the sorting and the capitals are for the printed list alone.
    EXPECT_EQ(file_bytes(u.start / "TOP.DAT"), top);
}

TEST(Command, ScoresOfAFolderWithoutAListPrintOnlyTheHeading) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool start_has_counter;
        const char* translation;  // a folder a first game seeds plays the supplied bank
    };
    // Three ways to have no list. The counter file makes the starting folder count as one to play
    // in; without it that folder is empty and the per-user one is meant. In the last case --folder
    // decides, although the starting folder has a counter.
    const Case cases[] = {
        {"a starting folder without TOP.DAT",
         {"--scores"},
         true,
         "none, as there is no Quarn.Dat in "},
        {"a per-user folder not made yet", {"--scores"}, false, "New International Version\n"},
        {"a named folder that does not exist",
         {"--scores", "--folder", "nowhere"},
         true,
         "New International Version\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFolders u;
        if (c.start_has_counter) std::ofstream(u.start / "QDNUM.DAT") << "0\r\n";
        const Outcome r = run(c.args, u.start);
        EXPECT_EQ(r.status, 0);
        // With no rows to print, the columns are as narrow as their headings, so this line is
        // shorter than the heading above a filled list.
        EXPECT_TRUE(r.out.starts_with(std::string("RANK  NAME  DATE  SCORE\nTranslation in use: ") +
                                      c.translation))
            << r.out;
        // Reading the list makes no folder and seeds nothing.
        EXPECT_FALSE(fs::exists(u.home / ".local"));
        EXPECT_FALSE(fs::exists(u.start / "nowhere"));
        EXPECT_FALSE(fs::exists(u.start / "TOP.DAT"));
    }
}

TEST(Command, ScoresOfAFolderAndOfABrokenList) {
    UserFolders u;
    const fs::path other = u.root.path / "other";
    fs::create_directories(other);
    // Spelt in mixed case on purpose: the list must be found under this spelling as well as under
    // TOP.DAT.
    std::ofstream(other / "Top.Dat", std::ios::binary) << list({R"("Zed","z",7)"});
    // The empty second record leaves a line end after the first, so the reader begins another
    // record and runs out of input in it.
    std::ofstream(u.start / "TOP.DAT", std::ios::binary) << list({R"("a","b",1)", ""});

    const Outcome named = run({"--scores", "--folder", other.string()}, u.start);
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(named.out.starts_with("RANK  NAME  DATE  SCORE\n   1  ZED   z         7\n"))
        << named.out;

    const Outcome broken = run({"--scores"}, u.start);
    EXPECT_EQ(broken.status, 1);
    // Not even the heading is printed: the whole list has to be read before any output is written.
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "quarn-drill: Input past end of file (reading TOP.DAT in " +
                              u.start.string() + ")\n");
}

TEST(Command, TheGameIsHandedTheChosenFolderSeededWhenItIsTheGamesOwn) {
    UserFolders u;
    // An empty starting folder: the per-user folder, made and seeded; the start stays empty.
    Outcome r = run({}, u.start);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.played, u.per_user);
    // Seeding copies the supplied files unchanged, so each must equal its source byte for byte.
    for (const char* name : data_file_names)
        EXPECT_EQ(file_bytes(u.per_user / name), file_bytes(source_data() / name)) << name;
    EXPECT_TRUE(fs::is_empty(u.start));

    // A starting folder with a verse bank alone is played as it is.
    std::ofstream(u.start / "Quarn.Dat") << "1,\"Genesis 1:1\",\"IN\"\r\n";
    r = run({}, u.start);
    EXPECT_EQ(r.played, u.start);
    // The bank alone was enough to have this folder chosen, and a folder chosen as it stands gets
    // no counter file added.
    EXPECT_FALSE(fs::exists(u.start / "QDNUM.DAT"));

    // --folder names a new folder outright: made and seeded, whatever the start holds.
    const fs::path named = u.root.path / "class" / "b";
    // The starting folder still holds the bank written above and would be chosen without the
    // option, so this also shows that --folder comes first.
    r = run({"--folder", named.string()}, u.start);
    EXPECT_EQ(r.played, named);
    EXPECT_EQ(file_bytes(named / "QDNUM.DAT"), file_bytes(source_data() / "QDNUM.DAT"));
}

// Both folders that the command would otherwise make are tried, the per-user one and one named
// with --folder. The game is still called, with the folder it would have had, but the disk must
// stay as it was.
TEST(Command, WithoutATerminalNothingIsMadeOrSeeded) {
    UserFolders u;
    const fs::path named = u.root.path / "named";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--folder", named.string()}}) {
        const Outcome r = run(args, u.start, false);
        EXPECT_TRUE(r.played);  // the game says that it needs a terminal
    }
    EXPECT_FALSE(fs::exists(u.home / ".local"));
    EXPECT_FALSE(fs::exists(named));
}

// Covers the command lines that end before any folder is chosen. Help and version give status 0
// and write to standard output; a mistake gives 2 and one line on standard error, against the 1
// that other tests expect when a folder or file fails.
TEST(Command, HelpVersionAndMistakesNeverStartTheGame) {
    UserFolders u;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* out_starts;  // what standard output begins with
        const char* err;         // standard error, whole
    };
    // With --help beside an unknown option, help wins although the mistake comes first, so that
    // row expects status 0 and nothing on standard error. An empty `out_starts` matches whatever
    // was printed.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: quarn-drill [--folder DIR]\n", ""},
        {"version", {"--version"}, 0, "quarn-drill " QUARN_VERSION "\n", ""},
        {"-h", {"-h"}, 0, "Usage: quarn-drill [--folder DIR]\n", ""},
        {"-V", {"-V"}, 0, "quarn-drill " QUARN_VERSION "\n", ""},
        {"help beside a mistake", {"--bogus", "--help"}, 0, "Usage: quarn-drill", ""},
        {"a value for a plain option",
         {"--scores=1"},
         2,
         "",
         "quarn-drill: option '--scores' takes no argument (try quarn-drill --help)\n"},
        {"unknown option",
         {"--bogus"},
         2,
         "",
         "quarn-drill: unknown option '--bogus' (try quarn-drill --help)\n"},
        {"stray argument",
         {"x"},
         2,
         "",
         "quarn-drill: unexpected argument 'x' (try quarn-drill --help)\n"},
        {"unknown translation",
         {"--translation", "nkjv"},
         2,
         "",
         "quarn-drill: unknown translation 'nkjv'; the known ones are kjv (King James Version), "
         "niv (New International Version), web (World English Bible) and rv1909 (Reina-Valera "
         "1909); a Bible module's name needs the bank builder, quarn-bank, which is not "
         "installed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args, u.start);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(r.played);
    }
    // All the runs share one set of folders, so a single look at the end covers every case.
    EXPECT_FALSE(fs::exists(u.home / ".local"));
}

TEST(Command, AFolderThatCannotBeHadIsReportedBeforeTheGame) {
    UserFolders u;
    {
        // The inner block limits the unset HOME to this first case; the second one needs HOME
        // again, as it expects an error about the per-user folder beneath it.
        ScopedEnv no_home("HOME", nullptr);
        const Outcome r = run({}, u.start);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("quarn-drill: HOME is not set")) << r.err;
        EXPECT_FALSE(r.played);
    }
    // A plain file where a folder of the path should be makes the creation fail without the use of
    // permissions, which would not hold back a test run as root.
    std::ofstream(u.home / ".local") << "not a folder";
    const Outcome r = run({}, u.start);
    EXPECT_EQ(r.status, 1);
    // Only the part up to the colon is compared; the reason after it is left open.
    EXPECT_TRUE(
        r.err.starts_with("quarn-drill: cannot make the data folder " + u.per_user.string() + ": "))
        << r.err;
    EXPECT_FALSE(r.played);
}

TEST(Command, ScoresSayWhichTranslationIsInUse) {
    const std::string niv = file_bytes(source_data() / "Quarn.Dat");
    struct Case {
        const char* name;
        std::optional<std::string> bank;
        std::string says;  // after "Translation in use: "
    };
    UserFolders u;
    // The record with id 0 carries a bank's name: put after the supplied records, it makes the
    // name "Luther " and the byte 0x84, which is printed as '?'. The last bank's only record lacks
    // its third field, so reading it runs past the end; the scores are still shown with status 0,
    // and the reason takes the place of the name.
    const Case cases[] = {
        {"the supplied bank", niv, "New International Version"},
        {"the King James Version bank", file_bytes(source_data() / "Quarn-KJV.Dat"),
         "King James Version"},
        {"a name outside plain ASCII", niv + "0,\"Luther \x84\",\"L\"\r\n", "Luther ?"},
        {"no bank", std::nullopt, "none, as there is no Quarn.Dat in " + u.start.string()},
        {"a bank that stops the game", "1,\"Genesis 1:1\"\r\n",
         "none, as the verse bank cannot be played: Input past end of file (reading Quarn.Dat "
         "in " +
             u.start.string() + ")"},
    };
    // Keeps the starting folder the chosen one when the bank is missing. Without the counter that
    // case would find an empty folder, and the per-user one would be reported on.
    std::ofstream(u.start / "QDNUM.DAT") << "0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share a folder, so the last one's bank has to go first. Removing a file that
        // is not there is no error, which the first round relies on.
        fs::remove(u.start / "Quarn.Dat");
        if (c.bank) std::ofstream(u.start / "Quarn.Dat", std::ios::binary) << *c.bank;
        const Outcome r = run({"--scores"}, u.start);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "RANK  NAME  DATE  SCORE\nTranslation in use: " + c.says + "\n");
    }
}

// The file's inode number, which tells a file left alone from one replaced by a new file with the
// same bytes. The struct starts zeroed so that a missing file does not give an indeterminate
// number.
ino_t inode(const fs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_ino;
}

TEST(Command, TranslationMakesASuppliedBankTheFoldersOwn) {
    const std::string niv = file_bytes(source_data() / "Quarn.Dat");
    const std::string kjv = file_bytes(source_data() / "Quarn-KJV.Dat");
    struct Case {
        const char* name;
        const char* arg;
        std::optional<std::string> before;
        // Refers to one of the two strings above, which must therefore outlive the table of cases.
        const std::string& after;
        const char* did;
    };
    // Covers both directions, a translation's name in any mix of capitals, a bank that is already
    // the one asked for, and a folder without a bank.
    const Case cases[] = {
        {"kjv over the supplied bank", "kjv", niv, kjv, "is now the King James Version"},
        {"NIV in capitals over the other", "NIV", kjv, niv, "is now the New International Version"},
        {"the bank it already is", "Kjv", kjv, kjv, "already is the King James Version"},
        {"no bank yet", "niv", std::nullopt, niv, "is now the New International Version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFolders u;
        const std::string counter = "3\r\n7\r\n", top = list({R"("ANN","1-1",90)"});
        std::ofstream(u.start / "QDNUM.DAT", std::ios::binary) << counter;
        std::ofstream(u.start / "TOP.DAT", std::ios::binary) << top;
        if (c.before) std::ofstream(u.start / "Quarn.Dat", std::ios::binary) << *c.before;
        // Taken before the command runs, to be compared with the number afterwards.
        const ino_t was = inode(u.start / "Quarn.Dat");
        // No terminal: the command needs none.
        const Outcome r = run({"--translation", c.arg}, u.start, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "Quarn.Dat in " + u.start.string() + " " + c.did + " bank\n");
        EXPECT_FALSE(r.played);
        EXPECT_EQ(file_bytes(u.start / "Quarn.Dat"), c.after);
        // An empty optional equals no string, so the case without a bank skips this check. It
        // applies to "Kjv" over the King James bank, where equal bytes alone would not show that
        // nothing was written.
        if (c.before == c.after) {
            EXPECT_EQ(inode(u.start / "Quarn.Dat"), was);  // untouched
        }
        // A supplied bank can be had again: no backup. The rest of the folder is the player's.
        EXPECT_FALSE(fs::exists(u.start / "Quarn.Dat.bak"));
        EXPECT_EQ(file_bytes(u.start / "QDNUM.DAT"), counter);
        EXPECT_EQ(file_bytes(u.start / "TOP.DAT"), top);
        EXPECT_FALSE(fs::exists(u.home / ".local"));
    }
}

// Follows one folder through three changes of bank. A player's own bank is kept under the first
// free backup name, while a supplied bank is replaced without a copy.
TEST(Command, TranslationKeepsAPlayersOwnBankAndNeverOverwritesABackup) {
    const std::string kjv = file_bytes(source_data() / "Quarn-KJV.Dat");
    const std::string own = list({R"(1,"Genesis 1:1","IN")"});
    const std::string own_too = list({R"(1,"Genesis 1:1","IN")", R"(2,"John 3:16","FOR")"});
    UserFolders u;
    const fs::path bank = u.start / "Quarn.Dat";
    // The whole output expected when a bank was kept, given the name of its backup.
    const auto now_kjv = [&](const std::string& kept) {
        return "Quarn.Dat in " + u.start.string() +
               " is now the King James Version bank; the old one is kept as " + kept + "\n";
    };
    // These bytes match none of the supplied banks, so the command must treat the bank as the
    // player's own and keep it.
    std::ofstream(bank, std::ios::binary) << own;
    Outcome r = run({"--translation", "kjv"}, u.start);
    EXPECT_EQ(r.out, now_kjv("Quarn.Dat.bak"));
    EXPECT_EQ(file_bytes(bank), kjv);
    EXPECT_EQ(file_bytes(u.start / "Quarn.Dat.bak"), own);

    // Back to the supplied bank: the King James one is no player's own, so nothing is kept.
    r = run({"--translation", "niv"}, u.start);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(u.start / "Quarn.Dat.bak.1"));

    // A second bank of the player's own, different from the first. Quarn.Dat.bak is taken by now,
    // so this one must go to Quarn.Dat.bak.1, and the two files must hold the two different banks.
    std::ofstream(bank, std::ios::binary) << own_too;
    r = run({"--translation", "kjv"}, u.start);
    EXPECT_EQ(r.out, now_kjv("Quarn.Dat.bak.1"));
    EXPECT_EQ(file_bytes(u.start / "Quarn.Dat.bak"), own);
    EXPECT_EQ(file_bytes(u.start / "Quarn.Dat.bak.1"), own_too);

    // A bank spelt another way is replaced, and kept, under its own spelling.
    UserFolders v;
    std::ofstream(v.start / "QUARN.DAT", std::ios::binary) << own;
    r = run({"--translation", "kjv"}, v.start);
    EXPECT_EQ(r.out, "QUARN.DAT in " + v.start.string() +
                         " is now the King James Version bank; the old one is kept as "
                         "QUARN.DAT.bak\n");
    EXPECT_EQ(file_bytes(v.start / "QUARN.DAT"), kjv);
    EXPECT_EQ(file_bytes(v.start / "QUARN.DAT.bak"), own);
    // On a file system that tells capitals apart, a second bank under the usual spelling would
    // leave the folder with two.
    EXPECT_FALSE(fs::exists(v.start / "Quarn.Dat"));
}

TEST(Command, TranslationInTheFolderTheGameWouldPlayInMadeAndSeeded) {
    struct Case {
        const char* name;
        const char* xdg;    // XDG_DATA_HOME under the test's folder, if set
        const char* named;  // a folder given with --folder, if any
        const char* where;  // the folder that gets the bank
    };
    // Each row leads to a folder that does not exist yet: under HOME when XDG_DATA_HOME is unset,
    // under XDG_DATA_HOME when it is set, or wherever --folder says.
    const Case cases[] = {
        {"the per-user folder under HOME", nullptr, nullptr, "home/.local/share/quarn-drill"},
        {"the per-user folder under XDG_DATA_HOME", "xdg", nullptr, "xdg/quarn-drill"},
        {"a new folder given with --folder", nullptr, "class/b", "class/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFolders u;
        // Held in a named string because the next line takes a pointer into it. Where the case
        // sets no XDG folder, the variable gets a null pointer and this value goes unused.
        const std::string xdg = (u.root.path / (c.xdg ? c.xdg : "")).string();
        ScopedEnv xdg_var("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
        std::vector<std::string> args = {"--translation", "kjv"};
        if (c.named) args.insert(args.end(), {"--folder", (u.root.path / c.named).string()});
        const fs::path folder = u.root.path / c.where;
        // There is no terminal here either, yet the folder is made and seeded, unlike when the
        // game is to be started: changing the bank is the command's whole work.
        const Outcome r = run(args, u.start, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out,
                  "Quarn.Dat in " + folder.string() + " is now the King James Version bank\n");
        EXPECT_EQ(file_bytes(folder / "Quarn.Dat"), file_bytes(source_data() / "Quarn-KJV.Dat"));
        // The counter and the list come from the ordinary seeding; the bank alone differs from
        // what a first game would get.
        for (const char* name : {"QDNUM.DAT", "TOP.DAT"})
            EXPECT_EQ(file_bytes(folder / name), file_bytes(source_data() / name)) << name;
        EXPECT_FALSE(fs::exists(folder / "Quarn.Dat.bak"));
        EXPECT_TRUE(fs::is_empty(u.start));
    }
}

TEST(Command, TranslationFailuresAreReportedAndChangeNothing) {
    UserFolders u;
    {
        ScopedEnv no_home("HOME", nullptr);
        const Outcome r = run({"--translation", "kjv"}, u.start);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("quarn-drill: HOME is not set")) << r.err;
    }
    // A folder under the bank's name exists but cannot be read as a file, so the command fails at
    // reading and must leave it where it is.
    fs::create_directory(u.start / "Quarn.Dat");
    const Outcome r = run({"--translation", "kjv"}, u.start);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarn-drill: Path/File access error (reading Quarn.Dat in " +
                         u.start.string() + ")\n");
    EXPECT_TRUE(fs::is_directory(u.start / "Quarn.Dat"));
    EXPECT_FALSE(fs::exists(u.start / "Quarn.Dat.bak"));

    // A supplied bank that is not there is said before any folder is made.
    const fs::path supplied = u.root.path / "supplied", made = u.root.path / "new";
    fs::create_directory(supplied);
    // These names do not include Quarn-KJV.Dat, so the supplied folder has its usual files but
    // lacks the bank asked for.
    for (const char* name : data_file_names) fs::copy_file(source_data() / name, supplied / name);
    const PlayingFolder folder{made, true};
    const Translation& kjv = *find_translation("kjv");
    struct Case {
        const char* name;
        std::optional<fs::path> supplied;
        std::string looked;
    };
    const Case cases[] = {
        {"a supplied folder without it", supplied, "in " + supplied.string()},
        {"no supplied folder", std::nullopt, "beside the program and in " QUARN_DATA_DIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Called directly, since here the supplied folder is an argument that the test can
            // choose, or leave out.
            choose_translation(folder, kjv, c.supplied);
            // Reached only if no exception came, so a call that wrongly succeeds fails the test
            // too.
            ADD_FAILURE() << "no error";
        } catch (const FolderError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "quarn-drill: cannot find the supplied King James Version bank, "
                      "Quarn-KJV.Dat (looked " +
                          c.looked + ")");
        }
        // `made` must still be missing: the search for the bank comes before the making of the
        // folder, so a failure leaves no empty folder behind.
        EXPECT_FALSE(fs::exists(made));
    }
}

TEST(Command, TranslationNeverWritesIntoTheSuppliedDataFolder) {
    UserFolders u;
    const fs::path supplied = u.root.path / "supplied";
    fs::create_directory(supplied);
    // A copy to test against, so that a failing test cannot harm the real supplied files. The
    // count of four at the end rests on this list.
    for (const char* name : {"Quarn.Dat", "Quarn-KJV.Dat", "QDNUM.DAT", "TOP.DAT"})
        fs::copy_file(source_data() / name, supplied / name);
    const fs::path linked = u.root.path / "linked";
    fs::create_directory(linked);
    // Writing through this link would change the supplied bank itself, although the folder played
    // in is another.
    fs::create_symlink(supplied / "Quarn.Dat", linked / "Quarn.Dat");
    // Through a link into it, or as the playing folder itself.
    for (const fs::path& folder : {linked, supplied}) {
        SCOPED_TRACE(folder);
        try {
            choose_translation({folder, false}, *find_translation("kjv"), supplied);
            ADD_FAILURE() << "written";
        } catch (const FolderError& e) {
            const std::string file = (folder / "Quarn.Dat").string();
            // The two refusals differ because the ways out do: a link can be replaced by a file of
            // its own, while the supplied folder has to be left for another.
            EXPECT_EQ(std::string(e.what()),
                      folder == linked
                          ? "quarn-drill: " + file + " is a link to the supplied " +
                                (supplied / "Quarn.Dat").string() +
                                ", which the game never changes; make it a file of its own, "
                                "then try again"
                          : "quarn-drill: " + file +
                                " is a supplied data file, which the game never changes; play "
                                "in a folder of your own (--folder DIR)");
        }
    }
    EXPECT_EQ(file_bytes(supplied / "Quarn.Dat"), file_bytes(source_data() / "Quarn.Dat"));
    // Still the four files copied in, and one link in the other folder: the refusal came before
    // any backup or temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(supplied), fs::directory_iterator()), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(linked), fs::directory_iterator()), 1);
}

TEST(Command, TheGameIsNeverStartedOnTheSuppliedDataFiles) {
    UserFolders u;
    // The folder the program itself finds, not a copy. The assertion ends the test when there is
    // none, as the optional is dereferenced below.
    const std::optional<fs::path> supplied = supplied_data_folder();
    ASSERT_TRUE(supplied);
    fs::copy_file(source_data() / "Quarn.Dat", u.start / "Quarn.Dat");
    // The bank beside it is a plain copy, so this one link to the counter has to be enough for a
    // refusal.
    fs::create_symlink(*supplied / "QDNUM.DAT", u.start / "QDNUM.DAT");
    // In the supplied folder itself, or through a link into it.
    for (const Outcome& r : {run({}, u.start), run({"--folder", supplied->string()}, u.start)}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.played);
        // The wording common to both refusals, the one for a link and the one for the supplied
        // folder itself.
        EXPECT_NE(r.err.find("which the game never changes"), std::string::npos) << r.err;
    }
    // The list and the translation in use can still be shown from it.
    EXPECT_EQ(run({"--scores", "--folder", supplied->string()}, u.start).status, 0);
}

}  // namespace
}  // namespace quarn
