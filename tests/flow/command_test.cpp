// The command line carried out: what each command prints, which folder the game is handed,
// and what is made on disk before it starts.
#include "flow/command.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "flow/playing_folder.hpp"
#include "user_folders.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The status starts at -1, which no test here expects, so a value never filled in cannot pass for
// an exit status. `played` stays empty when run_command returns without calling the game.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::optional<fs::path> played;  // the folder handed to the game, if it was started
};

// Calls run_command as main would, with a callback in place of the game that notes its folder and
// returns 0. The arguments are copied because the program name goes in front: {"--scores"} becomes
// a count of 2 and three pointers, the last one null and not counted.
Outcome run(std::vector<std::string> args, const fs::path& start, bool has_terminal = true) {
    // This has to come before the pointers are taken, since inserting moves the strings and would
    // leave earlier pointers stale.
    args.insert(args.begin(), "quarn-drill");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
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

// Joins records into the bytes of a list file, with CR LF after each one, the last included; an
// empty record gives a bare line end.
std::string list(std::initializer_list<std::string> records) {
    std::string out;
    for (const std::string& r : records) out += r + "\r\n";
    return out;
}

// Twelve records give nine rows. By score, the blank entry and "eleventh" tie at 0, and file order
// gives the blank one the tenth place; it is then dropped without "eleventh" moving up. The -50
// falls below the cut as well.
TEST(Command, ScoresPrintTheListBestFirstWithoutChangingIt) {
    UserFolders u;
    // The escape byte needs an ordinary literal of its own, as raw strings do not process \x1b.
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
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // command reads it.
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
              "   9  G                      1\n");
    EXPECT_FALSE(r.played);
    EXPECT_EQ(file_bytes(u.start / "TOP.DAT"), top);
}

TEST(Command, ScoresOfAFolderWithoutAListPrintOnlyTheHeading) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Puts a run counter in the starting folder, so that this folder is the one read unless
        // --folder names another; without it the choice falls on the per-user folder.
        bool start_has_counter;
    };
    const Case cases[] = {
        {"a starting folder without TOP.DAT", {"--scores"}, true},
        {"a per-user folder not made yet", {"--scores"}, false},
        {"a named folder that does not exist", {"--scores", "--folder", "nowhere"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserFolders u;
        if (c.start_has_counter) std::ofstream(u.start / "QDNUM.DAT") << "0\r\n";
        const Outcome r = run(c.args, u.start);
        EXPECT_EQ(r.status, 0);
        // Columns are as wide as their longest entry, so with no rows the headings stand two
        // blanks apart.
        EXPECT_EQ(r.out, "RANK  NAME  DATE  SCORE\n");
        // Reading the list makes no folder and seeds nothing.
        EXPECT_FALSE(fs::exists(u.home / ".local"));
        EXPECT_FALSE(fs::exists(u.start / "nowhere"));
        EXPECT_FALSE(fs::exists(u.start / "TOP.DAT"));
    }
}

// The named folder spells the file Top.Dat and it is found all the same. In the broken list the
// first record is whole, yet standard output stays empty: the list is read to its end before any
// row is printed.
TEST(Command, ScoresOfAFolderAndOfABrokenList) {
    UserFolders u;
    const fs::path other = u.root.path / "other";
    fs::create_directories(other);
    std::ofstream(other / "Top.Dat", std::ios::binary) << list({R"("Zed","z",7)"});
    std::ofstream(u.start / "TOP.DAT", std::ios::binary) << list({R"("a","b",1)", ""});

    const Outcome named = run({"--scores", "--folder", other.string()}, u.start);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "RANK  NAME  DATE  SCORE\n   1  ZED   z         7\n");

    const Outcome broken = run({"--scores"}, u.start);
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "quarn-drill: Input past end of file (reading TOP.DAT in " +
                              u.start.string() + ")\n");
}

// The three runs share one set of folders and build on each other. By the second, the per-user
// folder is already seeded, yet the starting folder wins once it holds a verse bank; by the third,
// --folder wins over that bank.
TEST(Command, TheGameIsHandedTheChosenFolderSeededWhenItIsTheGamesOwn) {
    UserFolders u;
    // An empty starting folder: the per-user folder, made and seeded; the start stays empty.
    Outcome r = run({}, u.start);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.played, u.per_user);
    for (const char* name : data_file_names)
        EXPECT_EQ(file_bytes(u.per_user / name), file_bytes(source_data() / name)) << name;
    EXPECT_TRUE(fs::is_empty(u.start));

    // A starting folder with a verse bank alone is played as it is.
    std::ofstream(u.start / "Quarn.Dat") << "1,\"Genesis 1:1\",\"IN\"\r\n";
    r = run({}, u.start);
    EXPECT_EQ(r.played, u.start);
    EXPECT_FALSE(fs::exists(u.start / "QDNUM.DAT"));

    // --folder names a new folder outright: made and seeded, whatever the start holds.
    const fs::path named = u.root.path / "class" / "b";
    r = run({"--folder", named.string()}, u.start);
    EXPECT_EQ(r.played, named);
    EXPECT_EQ(file_bytes(named / "QDNUM.DAT"), file_bytes(source_data() / "QDNUM.DAT"));
}

// The callback still runs here, so what matters is the disk: neither the default folder nor the
// one named by --folder may appear.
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

TEST(Command, HelpVersionAndMistakesNeverStartTheGame) {
    UserFolders u;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* out_starts;  // what standard output begins with
        const char* err;         // standard error, whole
    };
    // Mistakes on the command line end with 2, while a folder or list that fails ends with 1 in
    // the other tests. QUARN_VERSION has to be a string literal, as it is joined to the literals
    // beside it.
    const Case cases[] = {
        {"help", {"--help"}, 0, "Usage: quarn-drill [--folder DIR]\n", ""},
        {"version", {"--version"}, 0, "quarn-drill " QUARN_VERSION "\n", ""},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.args, u.start);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(r.played);
    }
    EXPECT_FALSE(fs::exists(u.home / ".local"));
}

TEST(Command, AFolderThatCannotBeHadIsReportedBeforeTheGame) {
    UserFolders u;
    {
        // HOME is missing only within these braces; the second half needs it back to arrive at
        // u.per_user.
        ScopedEnv no_home("HOME", nullptr);
        const Outcome r = run({}, u.start);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("quarn-drill: HOME is not set")) << r.err;
        EXPECT_FALSE(r.played);
    }
    // A plain file where a parent of the per-user folder belongs makes creating that folder fail.
    // The reason after the last colon is left uncompared.
    std::ofstream(u.home / ".local") << "not a folder";
    const Outcome r = run({}, u.start);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.err.starts_with("quarn-drill: cannot make the data folder " + u.per_user.string() + ": "))
        << r.err;
    EXPECT_FALSE(r.played);
}

}  // namespace
}  // namespace quarn
