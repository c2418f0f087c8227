// The server's log lines: their two forms, the quoting that keeps a typed name from forging a
// line, the journal's detection, and one write per line.
#include "serve/event_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <string>

namespace quarn {
namespace {

TEST(EventLog, JournalLinesCarryThePriorityAndPlainLinesTheTime) {
    using Form = EventLog::Form;
    // The time passed is 0 and leaves no trace: a journal line opens with the priority's number in
    // angle brackets, 6 for info, and carries no time of its own.
    EXPECT_EQ(EventLog::line(Form::journal, LogPriority::info, "game started",
                             {{"pid", 1234}, {"name", "Anna"}, {"client", "192.168.1.5"}}, 0),
              "<6>game started pid=1234 name=Anna client=192.168.1.5");
    EXPECT_EQ(
        EventLog::line(Form::journal, LogPriority::warning, "refused", {{"reason", "full"}}, 0),
        "<4>refused reason=full");
    // Local time, then the priority's name.
    const std::time_t when = 1'766'671'509;
    // The expected stamp is worked out with the same zone rules as the machine running the test,
    // so the comparison holds in whatever time zone that is.
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(EventLog::line(Form::plain, LogPriority::error, "game failed", {{"status", 1}}, when),
              std::string(stamp) + " error: game failed status=1");
}

TEST(EventLog, ValuesThatCouldForgeALineOrAFieldAreQuoted) {
    // A space, an equals sign or an empty value is enough to bring quotes, while the UTF-8 bytes
    // of an accented letter pass bare. Inside quotes a line break is written as a backslash and n:
    // left raw, the fourth value would begin a second line with a priority of 3.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"Anna", "Anna"},
        {"", "\"\""},
        {"Ben and Cleo", "\"Ben and Cleo\""},
        {"x\n<3>server ended", "\"x\\n<3>server ended\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {std::string("\x1b[2J\t\r", 6), "\"\\x1b[2J\\t\\r\""},
        {"Jehov\xc3\xa1", "Jehov\xc3\xa1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            EventLog::line(EventLog::Form::journal, LogPriority::info, "e", {{"name", c.value}}, 0),
            "<6>e name=" + c.written);
}

TEST(EventLog, AnOverlongLineIsCut) {
    const std::string line = EventLog::line(EventLog::Form::journal, LogPriority::info, "e",
                                            {{"name", std::string(10000, 'a')}}, 0);
    // Only an upper bound and the ending are pinned, so the exact length of the cut may change
    // without breaking this test.
    EXPECT_LT(line.size(), 4096u);
    EXPECT_EQ(line.substr(line.size() - 3), "...");
}

TEST(EventLog, TargetsLoseTheirQuery) {
    // Everything from the question mark on is dropped, a fragment after it included, so a key or a
    // typed name in the query is absent from the result.
    EXPECT_EQ(log_target("/teacher?key=0123456789abcdef"), "/teacher");
    EXPECT_EQ(log_target("/play?name=Anna#x"), "/play");
    EXPECT_EQ(log_target("/scores.json"), "/scores.json");
    // Length is limited even where there is no query to drop: 500 characters come back as 203.
    EXPECT_EQ(log_target(std::string(500, 'a')).size(), 203u);
}

// Each event is one whole line on the descriptor, and a quiet log writes nothing.
TEST(EventLog, WritesOneLinePerEventAndNothingWhenQuiet) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EventLog(EventLog::Form::journal, fds[1])
        .event(LogPriority::notice, "server ended", {{"signal", "SIGTERM"}});
    // Sent second down the same pipe, so a single byte from the quiet log would show after the
    // newline expected below.
    EventLog(EventLog::Form::quiet, fds[1]).event(LogPriority::notice, "nothing");
    // The write end must be closed before the loop: read returns 0 only when no writer is left,
    // and would otherwise wait forever.
    close(fds[1]);
    std::array<char, 256> buffer{};
    std::string got;
    for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) > 0;)
        got.append(buffer.data(), static_cast<std::size_t>(n));
    close(fds[0]);
    EXPECT_EQ(got, "<5>server ended signal=SIGTERM\n");
}

// The journal is standard error only when JOURNAL_STREAM names that very stream.
TEST(EventLog, TheJournalIsDetectedByItsStreamNotByTheVariableAlone) {
    struct stat st {};
    ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
    const char* old = getenv("JOURNAL_STREAM");
    // Copied, because the setenv calls below may overwrite or free the text that getenv points to.
    const std::string saved = old != nullptr ? old : "";
    // The variable's form is device, colon, inode, built here from whatever stream the test runs
    // with.
    const std::string own = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    setenv("JOURNAL_STREAM", own.c_str(), 1);
    EXPECT_EQ(EventLog::form_for_stderr(false), EventLog::Form::journal);
    // Asking for quiet wins even while the variable still matches the stream.
    EXPECT_EQ(EventLog::form_for_stderr(true), EventLog::Form::quiet);
    // The device still matches but the inode does not, which must count as another stream.
    setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":1").c_str(), 1);
    EXPECT_EQ(EventLog::form_for_stderr(false), EventLog::Form::plain);
    unsetenv("JOURNAL_STREAM");
    EXPECT_EQ(EventLog::form_for_stderr(false), EventLog::Form::plain);
    if (old != nullptr) setenv("JOURNAL_STREAM", saved.c_str(), 1);
}

}  // namespace
}  // namespace quarn
