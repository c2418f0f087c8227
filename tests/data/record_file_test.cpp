#include "data/record_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>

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
    RecordReader in(file);
    try {
        for (char op : ops) {
            if (op == 'N')
                out.emplace_back(in.read_number());
            else
                out.emplace_back(in.read_text());
        }
    } catch (const FatalError& e) {
        out.emplace_back("!" + e.message);
    }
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
    const std::string pad(200, 'x');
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
    EXPECT_EQ(
        read_fields(dir.path / "f", "TNNNTTNTN"),
        (std::vector<Field>{"John 3:16"s, 750.f, -50.f, 0.f, ""s, ""s, 0.f, "say hi, ok"s, 1.5f}));
}

TEST(RecordWriter, ReplacingSwapsInTheWholeNewContent) {
    const TempFolder dir;
    dir.write("TOP.DAT", "\"old\",\"1-1-93\",900\r\n\"old2\",\"\",800\r\n");
    ::chmod((dir.path / "TOP.DAT").c_str(), 0640);
    RecordWriter out(dir.path / "TOP.DAT", WriteMode::replace);
    out.write_record({"NEW"s, "2-2-94"s, 10.f});
    // Until the close the old content stays.
    EXPECT_EQ(dir.read("TOP.DAT"), "\"old\",\"1-1-93\",900\r\n\"old2\",\"\",800\r\n");
    out.close();
    EXPECT_EQ(dir.read("TOP.DAT"), "\"NEW\",\"2-2-94\",10\r\n");
    EXPECT_EQ(dir.listing(), "TOP.DAT");  // no temporary file left behind
    struct stat st {};
    ::stat((dir.path / "TOP.DAT").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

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
    };
    const std::string pad(200, 'x');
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        if (c.old) dir.write("QDNUM.DAT", c.old_bytes);
        RecordWriter out(dir.path / "QDNUM.DAT", WriteMode::append);
        out.write_record({6.f});
        out.close();
        EXPECT_EQ(dir.read("QDNUM.DAT"), c.want);
    }
}

TEST(RecordWriter, WritingFailuresNameTheFile) {
    const TempFolder dir;
    for (WriteMode mode : {WriteMode::replace, WriteMode::append}) {
        RecordWriter out(dir.path / "no-such-folder" / "Top.Dat", mode);
        out.write_record({1.f});
        try {
            out.close();
            ADD_FAILURE() << "written";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), mode == WriteMode::replace
                                    ? "File not found (replacing Top.Dat)"
                                    : "File not found (appending to Top.Dat)");
        }
    }
}

TEST(DataFile, MatchesNamesWithoutRegardToLetterCase) {
    const TempFolder dir;
    EXPECT_EQ(data_file(dir.path, "Top.Dat"), dir.path / "Top.Dat");  // to be created as spelt
    dir.write("top.dat", "x");
    EXPECT_EQ(data_file(dir.path, "TOP.DAT"), dir.path / "top.dat");
    EXPECT_EQ(data_file(dir.path, "Top.Dat"), dir.path / "top.dat");
    dir.write("TOP.DAT", "y");
    EXPECT_EQ(data_file(dir.path, "TOP.DAT"), dir.path / "TOP.DAT");  // the exact spelling first
    EXPECT_EQ(data_file(dir.path, "Top.Dat"), dir.path / "TOP.DAT");  // then the first by name
    EXPECT_EQ(data_file(dir.path / "missing", "Quarn.Dat"), dir.path / "missing" / "Quarn.Dat");
}

}  // namespace
}  // namespace quarn
