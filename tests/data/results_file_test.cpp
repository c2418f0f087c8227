/*
 * Checks how a finished game becomes a line of RESULTS.CSV, from the escaping of one cell and the
 * local time stamp up to the append itself. Two fixed games feed both the line tests and the
 * append tests, so expected files are built from result_line, whose own text is checked literally.
 * Lines carry local time, so a ZoneFor must be in place before a line is formed.
 */
#include "data/results_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <optional>

#include "child_process.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

// The apostrophe ends up inside the quotes: =1,2 becomes "'=1,2". A formula sign counts only at
// the start of a cell, so a=b passes unchanged.
TEST(CsvText, QuotesWhatWouldSplitACellAndDisarmsFormulas) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"", ""},
        {"Ann", "Ann"},
        {"Smith, Ann", "\"Smith, Ann\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=1,2", "\"'=1,2\""},
        {"a=b", "a=b"},
        {"Zo\u00eb \u263a\u2593", "Zo\u00eb \u263a\u2593"},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_text(c.in), c.out) << c.in;
}

// Sets TZ for one test and puts the old one back.
struct ZoneFor {
    // Empty means TZ was not set at all, which is a different state from TZ set to an empty
    // string.
    std::optional<std::string> old;
    explicit ZoneFor(const char* zone) {
        // Copied into a string before setenv, which may overwrite or free what getenv points to.
        if (const char* tz = ::getenv("TZ")) old = tz;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneFor() {
        if (old)
            ::setenv("TZ", old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
};

constexpr std::time_t winter = 1798031109;  // 2026-12-23 13:05:09 UTC
constexpr std::time_t summer = 1782892800;  // 2026-07-01 08:00:00 UTC

TEST(IsoLocalTime, LocalTimeWithTheOffsetsColon) {
    {
        const ZoneFor zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(iso_local_time(winter), "2026-12-23T14:05:09+01:00");
        EXPECT_EQ(iso_local_time(summer), "2026-07-01T10:00:00+02:00");
    }
    // POSIX zone strings count hours west of Greenwich as positive, so 3:30 means -03:30 and
    // 13:05:09 becomes 09:35:09.
    const ZoneFor zone("<-0330>3:30");
    EXPECT_EQ(iso_local_time(winter), "2026-12-23T09:35:09-03:30");
    const ZoneFor utc("UTC0");
    EXPECT_EQ(iso_local_time(winter), "2026-12-23T13:05:09+00:00");
}

GameResult one_player() {
    GameResult r;
    r.time = winter;
    r.joining_name = "Zo\u00eb";
    r.players = 1;
    // The second 0 belongs to no player: with players at 1 its cell comes out blank, not as 0.
    r.scores = {812, 0};
    r.right = {7, 0};
    r.entered_list = true;
    return r;
}

GameResult two_players() {
    GameResult r;
    r.time = winter;
    r.joining_name = "=cmd|' /C calc'!A0";
    r.players = 2;
    r.names = {"ANN, B", "\u00c7ED"};
    r.scores = {-40, 2.5};
    r.right = {0, 3};
    return r;
}

TEST(ResultLine, OneAndTwoPlayers) {
    const ZoneFor zone("UTC0");
    EXPECT_EQ(result_line(one_player()),
              "2026-12-23T13:05:09+00:00,Zo\u00eb,1,,,812,,7,,yes,no,\r\n");
    // A negative score is a number, not a formula: it keeps its bare minus.
    EXPECT_EQ(result_line(two_players()),
              "2026-12-23T13:05:09+00:00,'=cmd|' /C calc'!A0,2,\"ANN, "
              "B\",\u00c7ED,-40,2.5,0,3,no,no,\r\n");
}

const std::string header =
    "time,joining name,players,player 1,player 2,score 1,score 2,right 1,right 2,entered list,live "
    "drill,drills\r\n";

TEST(AppendResult, ANewFileStartsWithTheHeaderAndEachGameAddsOneLine) {
    const ZoneFor zone("UTC0");
    const TempFolder dir;
    append_result(dir.path, one_player());
    EXPECT_EQ(dir.read("RESULTS.CSV"), header + result_line(one_player()));
    append_result(dir.path, two_players());
    EXPECT_EQ(dir.read("RESULTS.CSV"),
              header + result_line(one_player()) + result_line(two_players()));
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "RESULTS.CSV").c_str(), &st), 0);
    // umask can only be read by setting it, so the old value is put straight back. With 022 the
    // file must have mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(AppendResult, AHandEditedFileKeepsItsSpellingAndLines) {
    const ZoneFor zone("UTC0");
    const TempFolder dir;
    dir.write("results.csv", header + "my own note");  // its last line end lost
    append_result(dir.path, one_player());
    EXPECT_EQ(dir.read("results.csv"), header + "my own note\r\n" + result_line(one_player()));
    EXPECT_EQ(dir.listing(), ".RESULTS.CSV.lock results.csv");
}

// A record that does not fit is cut back off: the file holds its whole lines and nothing more.
TEST(AppendResult, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
    const ZoneFor zone("UTC0");
    const TempFolder dir;
    const std::string before = header + result_line(one_player());
    dir.write("RESULTS.CSV", before);
    // Done in a child because the limit and the ignored signal would otherwise hold for later
    // tests in this process.
    const test::ChildResult r = test::run_in_child([&](int) -> int {
        // The signal's default action ends the process; ignored, the write fails with EFBIG and
        // append_result can clean up.
        std::signal(SIGXFSZ, SIG_IGN);
        // Ten bytes of the record still fit, so part of it can be written before the failure and
        // must be cut off.
        const rlim_t room = before.size() + 10;
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        append_result(dir.path, two_players());
        return 0;
    });
    EXPECT_EQ(r.output, "File too large (appending to RESULTS.CSV)");
    EXPECT_EQ(dir.read("RESULTS.CSV"), before);
}

}  // namespace
}  // namespace quarn
