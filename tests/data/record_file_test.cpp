/*
 * Checks the comma-separated record format from both sides: how bytes become numbers and texts,
 * and how values become bytes. Reading cases go through read_fields, which turns a failed read
 * into an ordinary field, so one comparison covers values and errors. Writing cases open a
 * RecordWriter, write records and call close(), as a replace shows in the file only then. Cases
 * that might block or that lower process limits run in a child, where a failure shows as exit
 * status 3 with its message as output. The last test covers finding a file whatever the case of
 * its name.
 */
#include "data/record_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>

#include "child_process.hpp"
#include "data/fatal_error.hpp"
#include "data/file_names.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

using namespace std::string_literals;

// Reads `ops` (N for a number, T for a text) from the file; a failure ends the list with
// "!" and its message.
std::vector<Field> read_fields(const std::filesystem::path& file, std::string_view ops,
                               bool* at_end = nullptr) {
    std::vector<Field> out;
    // Opened outside the try: a file that cannot be opened throws out of this helper instead of
    // turning into a "!" field.
    RecordReader in(file);
    try {
        for (char op : ops) {
            if (op == 'N')
                out.emplace_back(in.read_number());
            else
                out.emplace_back(in.read_text());
        }
    } catch (const FatalError& e) {
        // Takes `message`, not text(), which adds the action and file name in parentheses; so the
        // cases can expect plain "!Input past end of file" without naming the file.
        out.emplace_back("!" + e.message);
    }
    // Asked after the last read, also when that read failed, so a case shows both what its fields
    // were and whether they used up the data.
    if (at_end) *at_end = in.at_end();
    return out;
}

TEST(RecordReader, ReadsFieldsByTheEncodingRules) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* ops;
        std::vector<Field> want;
        bool at_end;
    };
    // Puts 200 bytes behind the Ctrl+Z, so that looking for it only in the last few bytes of the
    // file would miss it.
    const std::string pad(200, 'x');
    // The letters in `ops` decide how a field is converted, not where it ends. In "1,A / 2,B,C"
    // read as NTTTT the 2 is therefore the text "2". An empty line counts as one empty field:
    // after the record 1,A,B it gives N the value 0, and only the T after that fails. In the case
    // with 5,, and ,x the two line ends and commas leave three empty fields between 5 and x, read
    // as "", 0 and 0.
    const std::vector<Case> cases = {
        {"a record with CR LF",
         "12,\"John 3:16\",\"For\"\r\n",
         "NTT",
         {12.f, "John 3:16"s, "For"s},
         true},
        {"a record without its line end",
         "12,\"John 3:16\",\"For\"",
         "NTT",
         {12.f, "John 3:16"s, "For"s},
         true},
        {"unquoted texts lose outer blanks, quoted keep them",
         "1, John 3:16 ,\" For \"\r\n",
         "NTT",
         {1.f, "John 3:16"s, " For "s},
         true},
        {"a comma inside quotes belongs to the text",
         "\"Genesis 1:1, 2\",3\r\n",
         "TN",
         {"Genesis 1:1, 2"s, 3.f},
         true},
        {"fields are taken in turn regardless of lines",
         "1,\"A\"\r\n2,\"B\",\"C\"\r\n",
         "NTTTT",
         {1.f, "A"s, "2"s, "B"s, "C"s},
         true},
        {"empty fields read as empty text and 0",
         "5,,\r\n,x\r\n",
         "NTNNT",
         {5.f, ""s, 0.f, 0.f, "x"s},
         true},
        {"a word reads as 0, a number prefix counts",
         "word,7x,-3.5Q\r\n",
         "NNN",
         {0.f, 7.f, -3.5f},
         true},
        {"number forms",
         "+2.5E1,1d2,1.5e,.5,-,12 34\r\n",
         "NNNNNNN",
         {25.f, 100.f, 1.5f, .5f, 0.f, 12.f, 34.f},
         true},
        {"numbers out of range",
         "1e39,-1e99999999999,1e-50,0e999\r\n",
         "NNNN",
         {FLT_MAX, -FLT_MAX, 0.f, 0.f},
         true},
        {"a Ctrl+Z ends the data",
         "5\r\n\x1a"
         "9\r\n",
         "N",
         {5.f},
         true},
        {"a Ctrl+Z far from the end ends the data too", "5\r\n\x1a" + pad, "N", {5.f}, true},
        {"an empty line after the last record",
         "1,\"A\",\"B\"\r\n\r\n",
         "NTTNT",
         {1.f, "A"s, "B"s, 0.f, "!Input past end of file"s},
         true},
        {"a field asked for at the end of the data", "", "N", {"!Input past end of file"s}, true},
        {"only blanks left count as the end for a field",
         "1\r\n   ",
         "NN",
         {1.f, "!Input past end of file"s},
         true},
        {"LF line ends", "3\n7\n", "NN", {3.f, 7.f}, true},
        {"LF line ends between records",
         "1,\"A\",B\n2,C,\"D\"\n",
         "NTTNTT",
         {1.f, "A"s, "B"s, 2.f, "C"s, "D"s},
         true},
        {"lone CR line ends", "3\r7\r", "NN", {3.f, 7.f}, true},
        {"LF CR is one line end, as CR LF is", "3\n\r7\n\r", "NN", {3.f, 7.f}, true},
        {"LF CR line ends after texts",
         "1,\"A\",B\n\r2,C,\"D\"\n\r",
         "NTTNTT",
         {1.f, "A"s, "B"s, 2.f, "C"s, "D"s},
         true},
        {"LF CR then LF leaves an empty line", "3\n\r\n", "NN", {3.f, 0.f}, true},
        {"zero bytes are dropped",
         "1\0"s
         "2,\"a\0b\",c\0d\r\n"s,
         "NTT",
         {12.f, "ab"s, "cd"s},
         true},
        {"an unclosed quote runs to the end", "\"abc, d\r\n", "T", {"abc, d\r\n"s}, true},
        {"bytes after a closing quote start the next field",
         "\"ab\" cd,1\r\n",
         "TTN",
         {"ab"s, "cd"s, 1.f},
         true},
        {"blanks, tabs and LFs inside a number are ignored",
         "1\t2,\"x\"\r\n",
         "NT",
         {12.f, "x"s},
         true},
    };
    const TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("f", c.bytes);
        bool at_end = false;
        EXPECT_EQ(read_fields(dir.path / "f", c.ops, &at_end), c.want);
        EXPECT_EQ(at_end, c.at_end);
    }
}

TEST(RecordReader, AtEndIsTrueAtOnceForAnEmptyFileOrALeadingCtrlZ) {
    const TempFolder dir;
    // The second file has a record behind its Ctrl+Z, which must not count. Its literal is split
    // because a hex escape takes all the hex digits that follow: the 1 would otherwise become part
    // of the escape.
    for (const std::string& bytes : {""s,
                                     "\x1a"
                                     "1,2\r\n"s}) {
        dir.write("f", bytes);
        RecordReader in(dir.path / "f");
        EXPECT_TRUE(in.at_end());
    }
}

TEST(RecordReader, OpeningFailuresNameTheFile) {
    const TempFolder dir;
    // On Linux a folder can be opened for reading without an error, and only reading from it
    // fails, so this case needs the failure to be reported by the constructor itself.
    std::filesystem::create_directory(dir.path / "QDNUM.DAT");
    struct Case {
        const char* name;
        const char* file;
        const char* text;
    };
    for (const Case& c : {
             Case{"a missing file", "Quarn.Dat", "File not found (reading Quarn.Dat)"},
             Case{"a folder in its place", "QDNUM.DAT",
                  "Path/File access error (reading QDNUM.DAT)"},
         }) {
        SCOPED_TRACE(c.name);
        try {
            RecordReader in(dir.path / c.file);
            ADD_FAILURE() << "opened";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
    // A failed read must not create the file it was looking for.
    EXPECT_FALSE(dir.has("Quarn.Dat"));
}

TEST(RecordWriter, WritesTextsQuotedAndNumbersBare) {
    const TempFolder dir;
    RecordWriter out(dir.path / "f", WriteMode::replace);
    out.write_record({"John 3:16"s, 750.f, -50.f, 0.f});
    out.write_record({""s, ""s, 0.f});
    // The encoding cannot carry a double quote or a Ctrl+Z inside a text; they are left out.
    out.write_record({"say \"hi\",\x1a ok"s, 1.5f});
    out.close();
    EXPECT_EQ(dir.read("f"), "\"John 3:16\",750,-50,0\r\n\"\",\"\",0\r\n\"say hi, ok\",1.5\r\n");
    // The reads follow the three records written: TNNN, TTN and TN. The text that lost its quotes
    // and Ctrl+Z still keeps its comma, since it is quoted in the file.
    EXPECT_EQ(
        read_fields(dir.path / "f", "TNNNTTNTN"),
        (std::vector<Field>{"John 3:16"s, 750.f, -50.f, 0.f, ""s, ""s, 0.f, "say hi, ok"s, 1.5f}));
}

TEST(RecordWriter, WritesWholeNumbersAsAllTheirDigitsSoTheyReadBackTheSame) {
    struct Case {
        float value;
        const char* text;
    };
    // The digits are those of the float's exact value, not of the literal: 1e20f is stored as the
    // nearest float, 100000002004087734272. Scientific notation or rounding to a few digits would
    // fail here, while fractions such as 1.5 stay short. Negative zero loses its sign in the file.
    const Case cases[] = {
        {10000000.f, "10000000"},
        {12345678.f, "12345678"},
        {-98765432.f, "-98765432"},
        {16777216.f, "16777216"},
        {1e20f, "100000002004087734272"},
        {FLT_MAX, "340282346638528859811704183484516925440"},
        {-0.f, "0"},
        {1.5f, "1.5"},
        {-2.25f, "-2.25"},
    };
    const TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordWriter out(dir.path / "f", WriteMode::replace);
        out.write_record({c.value});
        out.close();
        EXPECT_EQ(dir.read("f"), std::string(c.text) + "\r\n");
        // Also holds for -0.f, which is written as 0: the two zeros compare equal.
        EXPECT_EQ(read_fields(dir.path / "f", "N"), std::vector<Field>{c.value});
    }
}

TEST(RecordWriter, ReplacingSwapsInTheWholeNewContent) {
    const TempFolder dir;
    // The old content is longer than the new record, so writing over it without cutting the file
    // would leave old bytes at the end.
    dir.write("TOP.DAT", "\"old\",\"1-1-93\",900\r\n\"old2\",\"\",800\r\n");
    ::chmod((dir.path / "TOP.DAT").c_str(), 0640);
    RecordWriter out(dir.path / "TOP.DAT", WriteMode::replace);
    out.write_record({"NEW"s, "2-2-94"s, 10.f});
    // Until the close the old content stays.
    EXPECT_EQ(dir.read("TOP.DAT"), "\"old\",\"1-1-93\",900\r\n\"old2\",\"\",800\r\n");
    out.close();
    EXPECT_EQ(dir.read("TOP.DAT"), "\"NEW\",\"2-2-94\",10\r\n");
    EXPECT_EQ(dir.listing(), ".TOP.DAT.lock TOP.DAT");  // no temporary file left behind
    struct stat st {};
    ::stat((dir.path / "TOP.DAT").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // `out` is still in scope, so its close() must already have let go of the lock of TOP.DAT, or
    // this writer would wait for it. Closing without a record is a valid replace: it empties an
    // existing file and creates a missing one.
    RecordWriter none(dir.path / "TOP.DAT", WriteMode::replace);
    none.close();
    EXPECT_EQ(dir.read("TOP.DAT"), "");
    RecordWriter fresh(dir.path / "new", WriteMode::replace);
    fresh.close();
    EXPECT_TRUE(dir.has("new"));
}

TEST(RecordWriter, AppendingGoesWhereReadersSeeTheDataEnd) {
    struct Case {
        const char* name;
        const char* old;  // nullptr: no file
        std::string old_bytes;
        std::string want;
        bool second_name = false;
    };
    const std::string pad(200, 'x');
    // The new record must start on a line of its own at the place where a reader would stop. For 5
    // followed directly by Ctrl+Z, the mark goes, the unended line gets CR LF, and then 6 follows.
    // A line already ended by LF or CR alone gets nothing added, so its old bytes stay as they
    // were.
    const std::vector<Case> cases = {
        {"a missing file is created", nullptr, "", "6\r\n"},
        {"an empty file", "", "", "6\r\n"},
        {"after the last line", "", "5\r\n", "5\r\n6\r\n"},
        {"a last line without its line end gets one", "", "5", "5\r\n6\r\n"},
        {"an LF line end is kept", "", "5\n", "5\n6\r\n"},
        {"a lone CR line end is kept", "", "5\r", "5\r6\r\n"},
        {"a last Ctrl+Z is overwritten", "", "5\r\n\x1a", "5\r\n6\r\n"},
        {"bytes after the Ctrl+Z are dropped", "",
         "5\r\n\x1a"
         "9\r\n",
         "5\r\n6\r\n"},
        {"a Ctrl+Z far from the end counts", "", "5\r\n\x1a" + pad, "5\r\n6\r\n"},
        {"a Ctrl+Z right after unended data", "", "5\x1a", "5\r\n6\r\n"},
        // Written anew, as an append in place would change the other name too.
        {"a file with a second name, which keeps the old records", "", "5\r\n", "5\r\n6\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        // `old` only says whether the file exists, with nullptr for no file; its content comes
        // from `old_bytes`, which may be empty for a file that is there.
        if (c.old) dir.write("QDNUM.DAT", c.old_bytes);
        if (c.second_name) {
            ASSERT_EQ(::link((dir.path / "QDNUM.DAT").c_str(), (dir.path / "OTHER").c_str()), 0);
        }
        RecordWriter out(dir.path / "QDNUM.DAT", WriteMode::append);
        out.write_record({6.f});
        out.close();
        EXPECT_EQ(dir.read("QDNUM.DAT"), c.want);
        if (c.second_name) {
            EXPECT_EQ(dir.read("OTHER"), c.old_bytes);
        }
    }
}

TEST(RecordWriter, WritingThroughALinkChangesTheFileItPointsToAndKeepsTheLink) {
    struct Case {
        const char* name;
        WriteMode mode;
        const char* target;  // in shared/, where play/Top.Dat points
        std::string want;
    };
    const std::string old = "\"old\",\"\",5\r\n";
    const std::string added = "\"new\",\"\",6\r\n";
    const Case cases[] = {
        {"an append", WriteMode::append, "TOP.DAT", old + added},
        {"a replace", WriteMode::replace, "TOP.DAT", added},
        {"an append through a link to a missing file creates it", WriteMode::append, "NEW.DAT",
         added},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        std::filesystem::create_directory(dir.path / "shared");
        std::filesystem::create_directory(dir.path / "play");
        dir.write("shared/TOP.DAT", old);
        // The link is relative, so it has to be resolved from play/, where the link stands, and
        // not from the working directory. With NEW.DAT it points to nothing until the append
        // creates that file.
        std::filesystem::create_symlink(std::filesystem::path("..") / "shared" / c.target,
                                        dir.path / "play" / "Top.Dat");
        RecordWriter out(dir.path / "play" / "Top.Dat", c.mode);
        out.write_record({"new"s, ""s, 6.f});
        out.close();
        // Putting a new file in place under the link's own name would turn the link into a plain
        // file and leave the shared one as it was.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "play" / "Top.Dat"));
        EXPECT_EQ(dir.read("shared/"s + c.target), c.want);
        // The temporary file and the lock are beside the file itself.
        std::vector<std::string> play;
        for (const auto& e : std::filesystem::directory_iterator(dir.path / "play"))
            play.push_back(e.path().filename().string());
        EXPECT_EQ(play, std::vector<std::string>{"Top.Dat"});
        // With the lock beside the target, folders that link to the same shared file meet at one
        // lock.
        EXPECT_TRUE(dir.has("shared/."s + c.target + ".lock"));
    }
}

TEST(RecordFiles, FailuresNameTheFileAndLeaveWhatIsThere) {
    // Within this test these names hide the system's read function: `c.op == read` compares with
    // the enumerator.
    enum Op { read, append, replace };
    struct Case {
        const char* name;
        const char* in_place;  // what stands at QDNUM.DAT: "fifo", "folder", "link to fifo",
                               // "read-only" (a file), or "" for nothing in a missing folder
        Op op;
        const char* text;
    };
    const Case cases[] = {
        {"reading a FIFO", "fifo", read, "Path/File access error (reading QDNUM.DAT)"},
        {"appending to a FIFO", "fifo", append, "Path/File access error (appending to QDNUM.DAT)"},
        {"replacing a FIFO", "fifo", replace, "Path/File access error (replacing QDNUM.DAT)"},
        {"reading through a link to a FIFO", "link to fifo", read,
         "Path/File access error (reading QDNUM.DAT)"},
        {"appending to a folder", "folder", append,
         "Path/File access error (appending to QDNUM.DAT)"},
        {"replacing a folder", "folder", replace, "Path/File access error (replacing QDNUM.DAT)"},
        {"appending in a missing folder", "", append, "File not found (appending to QDNUM.DAT)"},
        {"replacing in a missing folder", "", replace, "File not found (replacing QDNUM.DAT)"},
        {"appending to a read-only file", "read-only", append,
         "Permission denied (appending to QDNUM.DAT)"},
        {"replacing a read-only file", "read-only", replace,
         "Permission denied (replacing QDNUM.DAT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.in_place;
        if (kind == "read-only" && ::geteuid() == 0) continue;  // root may write anything
        const TempFolder dir;
        // The empty kind puts the file in a folder that does not exist, so even the modes that
        // create a missing file must fail.
        const std::filesystem::path file =
            kind.empty() ? dir.path / "missing" / "QDNUM.DAT" : dir.path / "QDNUM.DAT";
        if (kind == "fifo") ::mkfifo(file.c_str(), 0600);
        if (kind == "link to fifo") {
            ::mkfifo((dir.path / "pipe").c_str(), 0600);
            // The link is named QDNUM.DAT and the FIFO pipe. The check has to look at what the
            // link leads to, while the message keeps the name that was asked for.
            std::filesystem::create_symlink("pipe", file);
        }
        if (kind == "folder") std::filesystem::create_directory(file);
        if (kind == "read-only") {
            dir.write("QDNUM.DAT", "5\r\n");
            ::chmod(file.c_str(), 0444);
        }
        const std::string before = dir.listing();
        // In a child, so that a read that blocked would end the test, not hang it.
        const test::ChildResult r = test::run_in_child([&](int) {
            if (c.op == read) {
                RecordReader in(file);
            } else {
                // The error may come from opening, writing or closing; this test holds only that
                // it comes by the end of close(), with the expected message.
                RecordWriter out(file, c.op == append ? WriteMode::append : WriteMode::replace);
                out.write_record({6.f});
                out.close();
            }
            return 0;
        });
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.output, c.text);
        // Nothing was put in place of what stood there; a lock file is all that may be new.
        std::string after = dir.listing();
        // The name with the blank after it is 16 characters long. The blank is there because the
        // listing is in name order and QDNUM.DAT follows; in the missing-folder case there is no
        // lock to find and nothing is erased.
        if (const std::size_t lock = after.find(".QDNUM.DAT.lock "); lock != std::string::npos)
            after.erase(lock, 16);
        EXPECT_EQ(after, before);
        // The listings compare names only; a plain file put in place of the FIFO would pass them,
        // so the type is checked too.
        if (kind == "fifo") {
            EXPECT_TRUE(std::filesystem::is_fifo(file));
        }
        if (kind == "read-only") {
            EXPECT_EQ(dir.read("QDNUM.DAT"), "5\r\n");
        }
    }
}

TEST(RecordWriter, AWriteStoppedByTheFileSizeLimitLeavesTheFileByteForByte) {
    struct Case {
        const char* name;
        std::string old;
        rlim_t limit;
        WriteMode mode;
        std::vector<Field> record;
        const char* text;
    };
    std::string full;  // 1 024 bytes of run-counter lines, the last one 77
    while (full.size() < 1020) full += "7\r\n";
    full += "77\r\n";
    const std::string top = "\"ann\",\"01-01-93\",900\r\n\"bob\",\"\",800\r\n";
    // The new top record takes 21 bytes. In the second case `top` has 36 bytes and the limit is
    // 46, so an append in place could write 10 of the 21, and those must not remain. In the third
    // the limit of 20 is one byte too small for the new content.
    const Case cases[] = {
        {"an append to a file at the limit",
         full,
         1024,
         WriteMode::append,
         {78.f},
         "File too large (appending to QDNUM.DAT)"},
        {"an append that would stop part-way through its record",
         top,
         top.size() + 10,
         WriteMode::append,
         {"cy"s, "02-02-94"s, 700.f},
         "File too large (appending to QDNUM.DAT)"},
        {"a replace larger than the limit",
         top,
         20,
         WriteMode::replace,
         {"cy"s, "02-02-94"s, 700.f},
         "File too large (replacing QDNUM.DAT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        dir.write("QDNUM.DAT", c.old);
        // The limit and the ignored signal belong to the whole process, and an ordinary process
        // cannot raise a hard limit again, so they are set in a child and the checks afterwards
        // run without them.
        const test::ChildResult r = test::run_in_child([&](int) {
            // As the game does: past the limit a write fails instead of the signal killing it.
            std::signal(SIGXFSZ, SIG_IGN);
            // A write that crosses the limit is cut short there, and the next one fails with the
            // error reported as "File too large". Both the short write and the failure must be
            // noticed.
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            RecordWriter out(dir.path / "QDNUM.DAT", c.mode);
            out.write_record(c.record);
            out.close();
            return 0;
        });
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.output, c.text);
        EXPECT_EQ(dir.read("QDNUM.DAT"), c.old);
        EXPECT_EQ(dir.listing(), ".QDNUM.DAT.lock QDNUM.DAT");  // no temporary file left
    }
}

TEST(DataFile, EverySpellingReachesTheSameFile) {
    struct Case {
        const char* name;
        std::vector<const char*> present;
        const char* asked;
        const char* found;
    };
    // Capitals sort before small letters, so the order is TOP.DAT, ToP.dAt, Top.Dat, top.dat. The
    // first one present wins even over an exact match: asking for Top.Dat with both there gives
    // TOP.DAT. Programs that spell the name differently thus still end up at the same file. The
    // whole name must match apart from case, so TOP.DA and TOP.DAT.bak are passed over.
    const Case cases[] = {
        {"a missing file is to be created as spelt", {}, "Top.Dat", "Top.Dat"},
        {"another spelling", {"top.dat"}, "TOP.DAT", "top.dat"},
        {"two spellings: the first in name order, asked one way",
         {"Top.Dat", "TOP.DAT"},
         "Top.Dat",
         "TOP.DAT"},
        {"two spellings: the first in name order, asked the other way",
         {"Top.Dat", "TOP.DAT"},
         "TOP.DAT",
         "TOP.DAT"},
        {"three spellings, none of them asked",
         {"top.dat", "ToP.dAt", "Top.Dat"},
         "TOP.DAT",
         "ToP.dAt"},
        {"other files do not count",
         {"TOP.DAT.bak", ".TOP.DAT.lock", "TOP.DA"},
         "Top.Dat",
         "Top.Dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, as a spelling left from an earlier one could come first in
        // name order.
        const TempFolder dir;
        for (const char* name : c.present) dir.write(name, "x");
        EXPECT_EQ(data_file(dir.path, c.asked), dir.path / c.found);
    }
    const TempFolder dir;
    // A missing folder is no error at this point: the path comes back as spelt, and opening the
    // file is what fails.
    EXPECT_EQ(data_file(dir.path / "missing", "Quarn.Dat"), dir.path / "missing" / "Quarn.Dat");
}

}  // namespace
}  // namespace quarn
