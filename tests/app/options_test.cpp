// The command line: each option, how they combine, and the one-line mistakes.
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/translation.hpp"

namespace quarn {
namespace {

// Runs parse_options on a command line written as a list of words. For {"--help"} it passes argc 2
// and argv {"quarn-drill", "--help", nullptr}. args is a copy because the program name is inserted
// into it and argv needs writable characters. That copy dies on return, so what lands in out must
// not point into argv.
bool parse(std::vector<std::string> args, Options& out, std::string& error) {
    args.insert(args.begin(), "quarn-drill");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings and would leave
    // earlier pointers dangling.
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null matches what main receives, argv[argc] == nullptr; args.size() below does
    // not count it.
    argv.push_back(nullptr);
    // The tests call this many times in one process, so parse_options has to start afresh at the
    // first argument on each call.
    return parse_options(static_cast<int>(args.size()), argv.data(), out, error);
}

// Each row must be accepted, and only the resulting action and folder are compared. The rows fix
// the precedence: help beats everything, even a mistake before or after it, and version beats
// scores.
TEST(Options, EachOptionAndHowTheyCombine) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Action action;
        // An empty optional means no folder was given. It differs from an empty name, which the
        // parser refuses.
        std::optional<std::string> folder;
    };
    // A word that serves as an option's value is not read as an option: "--folder --help" plays in
    // a folder called "--help". In the cluster "-Vh" both letters count, and help wins although it
    // comes second. "--fold" is enough for --folder because the abbreviation is unambiguous.
    const Case cases[] = {
        {"nothing plays", {}, Action::play, {}},
        {"help", {"--help"}, Action::help, {}},
        {"version", {"--version"}, Action::version, {}},
        {"scores", {"--scores"}, Action::scores, {}},
        {"folder", {"--folder", "my dir"}, Action::play, "my dir"},
        {"folder with =", {"--folder=games"}, Action::play, "games"},
        {"an unambiguous abbreviation", {"--fold", "x"}, Action::play, "x"},
        {"scores of a folder", {"--folder", "x", "--scores"}, Action::scores, "x"},
        {"the last folder counts", {"--folder", "a", "--folder", "b"}, Action::play, "b"},
        {"help wins", {"--scores", "--version", "--help"}, Action::help, {}},
        {"-h for help", {"-h"}, Action::help, {}},
        {"-V for version", {"-V"}, Action::version, {}},
        {"short ones together", {"-Vh"}, Action::help, {}},
        {"help wins over an unknown option", {"--bogus", "--help"}, Action::help, {}},
        {"help wins over a stray argument", {"now", "-h"}, Action::help, {}},
        {"help wins over a missing value", {"-h", "--folder"}, Action::help, {}},
        {"help wins over a value refused", {"--scores=1", "--help"}, Action::help, {}},
        {"help wins over a refused pair", {"--scores", "--tr", "kjv", "-h"}, Action::help, {}},
        {"version wins over scores", {"--scores", "--version"}, Action::version, {}},
        {"a folder that looks like an option", {"--folder", "--help"}, Action::play, "--help"},
        {"after --, nothing is an option", {"--"}, Action::play, {}},
        {"the store's list", {"--store", "postgresql:///q", "--scores"}, Action::scores, {}},
        {"an export", {"--store", "postgresql:///q", "--export", "d"}, Action::export_store, {}},
        {"an import", {"--import", "d", "--store", "postgresql:///q"}, Action::import_store, {}},
        {"a store served", {"--serve", "0", "--store", "postgresql:///q"}, Action::serve, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Options for each row keeps an action or folder from one row out of the next.
        Options o;
        std::string error;
        // A refused row ends the whole test here, since its Options would hold nothing worth
        // comparing; the parser's message is printed with the failure.
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.folder, c.folder);
    }
}

// Each row must be refused with exactly one message. With several mistakes the first on the
// command line is told: "--bogus -x now" complains of '--bogus' alone. Unlike --help, --version
// does not excuse a mistake beside it.
TEST(Options, MistakesGiveOneLineWithAHint) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    // A port, a path, a user part and an empty name all get this same text, so it is kept once for
    // the four rows that end the table.
    const char* host_error =
        "--host needs the name pupils type or a proxy passes, such as quarn.school.example, "
        "without a port";
    // Messages give the full option name even when an abbreviation was typed: "--fo" is reported
    // as '--folder' and "--vers=2" as '--version'. A missing value and an empty one are worded
    // differently: "--folder" yields "option '--folder' needs a folder name", while "--folder="
    // yields "--folder needs a folder name". In the cluster "-Vy" only the unknown letter is
    // named, as '-y'.
    const Case cases[] = {
        {"unknown long option", {"--bogus"}, "unknown option '--bogus'"},
        {"unknown short option", {"-x"}, "unknown option '-x'"},
        {"unknown short option in a cluster", {"--scores", "-Vy"}, "unknown option '-y'"},
        {"a value for a plain option", {"--scores=1"}, "option '--scores' takes no argument"},
        {"a value for an abbreviation", {"--vers=2"}, "option '--version' takes no argument"},
        {"version does not hide a mistake", {"-V", "--bogus"}, "unknown option '--bogus'"},
        {"the first mistake is told", {"--bogus", "-x", "now"}, "unknown option '--bogus'"},
        {"stray argument", {"Quarn.Dat"}, "unexpected argument 'Quarn.Dat'"},
        {"stray argument beside a good option", {"--scores", "now"}, "unexpected argument 'now'"},
        {"stray argument after --", {"--", "--help"}, "unexpected argument '--help'"},
        {"folder without its name", {"--folder"}, "option '--folder' needs a folder name"},
        {"an abbreviation without its value", {"--fo"}, "option '--folder' needs a folder name"},
        {"folder with an empty name", {"--folder="}, "--folder needs a folder name"},
        {"translation without its name",
         {"--translation"},
         "option '--translation' needs a translation name"},
        {"translation with scores",
         {"--scores", "--translation", "kjv"},
         "--translation and --scores are separate commands; give one at a time"},
        {"a key file without serving",
         {"--teacher-key-file", "k"},
         "--max-players, --user, --teacher-key-file, --idle-minutes, --host and --quiet go with "
         "--serve"},
        {"idle minutes without serving",
         {"--idle-minutes", "5"},
         "--max-players, --user, --teacher-key-file, --idle-minutes, --host and --quiet go with "
         "--serve"},
        {"quiet without serving",
         {"--quiet"},
         "--max-players, --user, --teacher-key-file, --idle-minutes, --host and --quiet go with "
         "--serve"},
        {"a store alone",
         {"--store", "postgresql:///q"},
         "--store goes with --serve, --scores, --export or --import"},
        {"a store with a translation",
         {"--store", "postgresql:///q", "--translation", "kjv"},
         "--store goes with --serve, --scores, --export or --import"},
        {"an export without a store",
         {"--export", "d"},
         "--export and --import need the store: --store URI"},
        {"an export and an import",
         {"--store", "postgresql:///q", "--export", "d", "--import", "e"},
         "--export and --import are commands of their own; give one at a time"},
        {"an export with the list",
         {"--store", "postgresql:///q", "--export", "d", "--scores"},
         "--export and --import are commands of their own; give one at a time"},
        {"a store with an empty URI", {"--store=", "--scores"}, "--store needs a PostgreSQL URI"},
        {"a key file with an empty name",
         {"--serve", "0", "--teacher-key-file="},
         "--teacher-key-file needs a file name"},
        {"a key file without its name",
         {"--serve", "0", "--teacher-key-file"},
         "option '--teacher-key-file' needs a file name"},
        {"a host without serving",
         {"--host", "quarn.example"},
         "--max-players, --user, --teacher-key-file, --idle-minutes, --host and --quiet go with "
         "--serve"},
        {"a host with a port", {"--serve", "0", "--host", "quarn.example:80"}, host_error},
        {"a host with a path", {"--serve", "0", "--host", "quarn.example/x"}, host_error},
        {"a host with a user", {"--serve", "0", "--host", "a@quarn.example"}, host_error},
        {"an empty host", {"--serve", "0", "--host="}, host_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error));
        // The whole text is compared, so the program name in front and the hint behind are part of
        // the contract, and no newline follows. The row for "-x" expects "quarn-drill: unknown
        // option '-x' (try quarn-drill --help)".
        EXPECT_EQ(error, std::string("quarn-drill: ") + c.error + " (try quarn-drill --help)");
    }
}

// The accepted form is plain decimal digits with at most one point and at least one digit, with a
// value above 0; 99999 passes and 100000 does not. Signs, exponents, commas, blanks, "inf" and
// "nan" are refused, several of which a general number parser such as strtod would take. The later
// part checks the other options that go with --serve, and their defaults.
TEST(Options, IdleMinutesArePositiveDecimalsKeptAsWritten) {
    const struct {
        const char* given;
        // Zero can mark a refusal because no accepted value is ever 0: "0" and "0.0" are refused
        // themselves.
        double minutes;  // 0: refused
    } cases[] = {
        {"20", 20}, {"0.02", 0.02},   {"1.5", 1.5}, {".5", 0.5}, {"5.", 5},
        {"007", 7}, {"99999", 99999}, {"0", 0},     {"0.0", 0},  {".", 0},
        {"", 0},    {"-1", 0},        {"1e3", 0},   {"1,5", 0},  {"100000", 0},
        {" 5", 0},  {"5 ", 0},        {"1.2.3", 0}, {"inf", 0},  {"nan", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        Options o;
        std::string error;
        // The value travels as a word of its own, so "-1" is tried as the minutes and not as an
        // option, and "" counts as an empty value, not a missing one.
        const bool ok = parse({"--serve", "0", "--idle-minutes", c.given}, o, error);
        EXPECT_EQ(ok, c.minutes > 0);
        if (!ok) {
            // Malformed text, zero and numbers that are too large all share this one message.
            EXPECT_EQ(error,
                      "quarn-drill: --idle-minutes needs a number of minutes above 0, such as 20 "
                      "or 0.5 (try quarn-drill --help)");
            continue;
        }
        EXPECT_DOUBLE_EQ(o.idle_minutes, c.minutes);
        // The text is kept beside the number, without tidying: "007" gives 7 but stays "007", and
        // "5." keeps its point.
        EXPECT_EQ(o.idle_minutes_text, c.given);
    }
    // One Options now goes through three calls, so a default has to be checked before the call
    // that changes it, as quiet is below.
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--serve", "0", "--host", "quarn.school.example", "--host", "[fd00::5]",
                       "--host", "10.0.0.5"},
                      o, error))
        << error;
    // Repeated --host options add up in the order given, whereas for --folder the last one counts.
    // The colons inside the brackets of an IPv6 address are not taken for a port.
    EXPECT_EQ(o.hosts, (std::vector<std::string>{"quarn.school.example", "[fd00::5]", "10.0.0.5"}));
    ASSERT_TRUE(parse({"--serve", "0", "--teacher-key-file", "/etc/q.key"}, o, error)) << error;
    EXPECT_EQ(o.teacher_key_file, "/etc/q.key");
    // No call on this Options gave --idle-minutes, so these are the defaults; the number and its
    // text must agree.
    EXPECT_EQ(o.idle_minutes, 20);
    EXPECT_EQ(o.idle_minutes_text, "20");
    EXPECT_FALSE(o.quiet);
    ASSERT_TRUE(parse({"--serve", "0", "--quiet"}, o, error)) << error;
    EXPECT_TRUE(o.quiet);
}

// Parsing never refuses a name it does not know. It keeps the name as given and leaves
// supplied_translation null, so the command can look further.
TEST(Options, TranslationNamesASuppliedBankInAnyCaseOrAnythingElseForTheCommandToLookFor) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Action action;
        const char* given;  // the name as given
        // The key is in lower case whatever the case of the name, so "KjV" leads to "kjv".
        const char* key;    // the supplied bank it names; nullptr for none
    };
    // The whole name has to match: "engWEB2015eb" contains WEB yet names no supplied bank, and the
    // blank in "kjv " is not trimmed. The name and its bank are filled in even when help or
    // version takes over the action.
    const Case cases[] = {
        {"kjv", {"--translation", "kjv"}, Action::translation, "kjv", "kjv"},
        {"NIV in capitals", {"--translation=NIV"}, Action::translation, "NIV", "niv"},
        {"mixed case with a folder",
         {"--folder", "x", "--tr", "KjV"},
         Action::translation,
         "KjV",
         "kjv"},
        {"the last one counts",
         {"--translation", "kjv", "--translation", "web"},
         Action::translation,
         "web",
         "web"},
        {"help wins", {"--translation", "kjv", "--help"}, Action::help, "kjv", "kjv"},
        {"version wins",
         {"--version", "--translation", "rv1909"},
         Action::version,
         "rv1909",
         "rv1909"},
        {"a module's name",
         {"--translation", "engWEB2015eb"},
         Action::translation,
         "engWEB2015eb",
         nullptr},
        {"list", {"--translation", "list"}, Action::translation, "list", nullptr},
        {"a blank after the name", {"--translation", "kjv "}, Action::translation, "kjv ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        std::string error;
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.translation, c.given);
        if (c.key) {
            // This has to be an ASSERT, since the next line reads through the pointer.
            ASSERT_NE(o.supplied_translation, nullptr);
            EXPECT_STREQ(o.supplied_translation->key, c.key);
        } else {
            EXPECT_EQ(o.supplied_translation, nullptr);
        }
    }
}

// Only chosen fragments are looked for, so the rest of the wording may change freely. The line
// width and the wrapping of one entry are checked apart from that.
TEST(Options, HelpNamesEveryOptionAndTheSuppliedFolder) {
    const std::string text = usage_text("/opt/q/share/quarn-drill");
    // Blanks and newlines within a fragment count too: they hold the option column and the table
    // of banks in their layout.
    for (const char* part : {"--folder DIR",
                             "--scores",
                             "  -h, --help  ",
                             "  -V, --version  ",
                             "~/.local/share/quarn-drill",
                             "--translation NAME",
                             "  kjv     King James Version\n",
                             "  niv     New International Version\n",
                             "  rv1909  Reina-Valera 1909\n",
                             "quarn-drill --translation kjv",
                             "Four banks",
                             "New International Version (2011 text,",
                             "the World English",
                             "the Reina-Valera 1909; quarn-bank makes one from any installed",
                             "The supplied data files are in /opt/q/share/quarn-drill.\n",
                             "--teacher-key-file FILE",
                             "--idle-minutes M",
                             "such as 0.5",
                             "--host NAME",
                             "may be given again",
                             "  --quiet  "}) {
        SCOPED_TRACE(part);
        EXPECT_NE(text.find(part), std::string::npos);
    }
    // Without a known data folder the sentence is left out altogether, not printed with an empty
    // path.
    EXPECT_EQ(usage_text(std::nullopt).find("supplied data files are in"), std::string::npos);
    // Within an 80-column terminal, and every word of a wrapped text kept.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        // Stopping here matters: with npos, end + 1 would wrap round to 0 and the loop would start
        // again from the top without end.
        ASSERT_NE(end, std::string::npos) << "the help does not end its last line";
        // end - at is the line's length without its newline, so 79 leaves one column free on an
        // 80-column terminal.
        EXPECT_LE(end - at, 79u) << text.substr(at, end - at);
    }
    EXPECT_NE(text.find("--translation NAME  make the supplied verse bank of translation NAME"),
              std::string::npos);
    // This is the next line of the same entry; it fixes both where the text wraps and how far a
    // continuation is indented.
    EXPECT_NE(text.find("\n                      Quarn.Dat of the playing folder, and exit;"),
              std::string::npos);
    // QUARN_VERSION must be a string literal, because it is joined to its neighbours at compile
    // time. The std::string is needed for the + that follows.
    EXPECT_EQ(version_text(std::nullopt), std::string("quarn-drill " QUARN_VERSION "\n") +
                                              "Copyright 2026 Quendrix Software. MIT licence: "
                                              "free to use, change and share; no warranty.\n");
    // A known data folder adds one last line and changes nothing before it.
    EXPECT_EQ(
        version_text("/opt/q/share/quarn-drill"),
        version_text(std::nullopt) + "The supplied data files are in /opt/q/share/quarn-drill.\n");
}

}  // namespace
}  // namespace quarn
