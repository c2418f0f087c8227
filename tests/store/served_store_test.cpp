// Servers sharing one store, as a class on several machines meets them: the real program over
// loopback, against the tests' own PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "serve/class_folder.hpp"
#include "serve/web_client.hpp"
#include "store/store.hpp"
#include "test_postgres.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;

using Folder = ClassFolder;

// Port 0 has the system pick a free port, so several servers can run side by side; a test reads
// the real one from the Server's port, which is asserted to be above 0 before use.
std::vector<std::string> serving(const Folder& f, const std::string& store) {
    std::vector<std::string> args = {"--serve",       "127.0.0.1:0", "--folder",
                                     f.path.string(), "--store",     store};
    // Only a run as root passes --user nobody; under another account the list ends with the store.
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    return args;
}

// The body of `target` once it holds `part`; what it last held after a few seconds without.
std::string once_it_holds(const Server& s, const std::string& target, const std::string& part) {
    std::string body;
    // 300 rounds with 10 ms between them make about 3 s, plus the time of the requests. The last
    // body comes back even when the part never appeared, so a caller that depends on it has to
    // look for the part again, and can print the body when it is missing.
    for (int i = 0; i < 300; ++i) {
        // The teacher's paths with the key as the page sends it.
        body = target.rfind("/teacher", 0) == 0
                   ? request(s.port, target, http::verb::get, {{"X-Quarn-Key", s.key}}).body
                   : request(s.port, target).body;
        if (body.find(part) != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    return body;
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// and db has to last until the test ends. A database that is not ready fails the test when admin
// is set, and skips it when admin is empty.
#define NEED_POSTGRES(db)                        \
    const TestDatabase db;                       \
    if (!db.ready()) {                           \
        if (!db.admin.empty()) FAIL() << db.why; \
        GTEST_SKIP() << db.why;                  \
    }

// Two servers with separate folders have only the database in common, so whatever one shows of the
// other's doings must have passed through the store.
TEST(ServedStore, TwoServersCountInOneStoreAndShowOneList) {
    NEED_POSTGRES(db);
    const Folder a_folder, b_folder;
    {
        // Only the first folder is imported, and the block closes this connection before either
        // server starts.
        Store store(db.uri);
        store.import_folder(a_folder.path);
    }
    Server a(QUARN_PROGRAM, serving(a_folder, db.uri));
    Server b(QUARN_PROGRAM, serving(b_folder, db.uri));
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    // Two players on each server reach the player count: each game has claimed its value.
    Player players[4];
    // Players 0 and 2 go to a, players 1 and 3 to b.
    for (int i = 0; i < 4; ++i) {
        Server& s = i % 2 ? b : a;
        beast::error_code ec;
        ASSERT_TRUE(players[i].open(s.port, s.origin(), ec)) << ec.message();
        players[i].next();
        // The first key leaves the title for the instructions, the second leaves those for the
        // player count.
        players[i].key(false, 'x');
        players[i].key(false, 'x');
    }
    for (int i = 0; i < 4; ++i) {
        Server& s = i % 2 ? b : a;
        // One player at this screen is enough for a match, and each server has two, so this does
        // not yet prove that all four games have got there. The wait on the counter below does.
        const std::string state = once_it_holds(s, "/teacher/state", R"("screen":"players")");
        EXPECT_NE(state.find(R"("screen":"players")"), std::string::npos) << state;
    }
    Store store(db.uri);
    for (int i = 0; i < 300 && store.last_counter() < 4; ++i) std::this_thread::sleep_for(10ms);
    // Four games taking one value each bring the counter from 0 to 4. Had the two servers given
    // out the same value, it would have stayed lower.
    EXPECT_EQ(store.last_counter(), 4);
    // The folders' own counters are left as they were.
    EXPECT_EQ(a_folder.read("QDNUM.DAT"), "0\r\n");
    EXPECT_EQ(b_folder.read("QDNUM.DAT"), "0\r\n");

    // An entry made through one server is on the other's projector within 2 s, and a result in
    // its teacher's download.
    const auto made = std::chrono::steady_clock::now();
    // The clock was read before the entry is written, so the 2 s below cover the write as well as
    // its way to the projector.
    HighScoreTable list;
    int n = 0;
    // Written over the test's own connection, so server b can learn of it only from the database.
    store.enter({{"through-a", {"WINNER", "26-12-26", 640}}}, list, n);
    const std::string places = once_it_holds(b, "/scores.json", "WINNER");
    EXPECT_NE(places.find(R"([1,"WINNER","26-12-26","640"])"), std::string::npos) << places;
    // Tighter than the 3 s or so that once_it_holds may wait: an entry that turns up late is found
    // above but still fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - made, 2s);
    store.record({{"result-a", "2026-12-26T10:00:00+00:00,ann,1,,,640,,7,,yes,no,"}});
    const std::string results = once_it_holds(a, "/teacher/results.csv", "2026-12-26T10:00:00");
    // The line ends on both sides pin the whole row: extra fields before or after it would not
    // match.
    EXPECT_NE(results.find("\r\n2026-12-26T10:00:00+00:00,ann,1,,,640,,7,,yes,no,\r\n"),
              std::string::npos)
        << results;
}

TEST(ServedStore, EveryServersPlayersAreOnEachTeachersPageUntilTheirServerGoes) {
    NEED_POSTGRES(db);
    const Folder a_folder, b_folder;
    Server a(QUARN_PROGRAM, serving(a_folder, db.uri));
    Server b(QUARN_PROGRAM, serving(b_folder, db.uri));
    ASSERT_GT(a.port, 0);
    ASSERT_GT(b.port, 0);
    Player on_a, on_b;
    beast::error_code ec;
    ASSERT_TRUE(on_a.open(a.port, a.origin(), ec, "/play?name=amy")) << ec.message();
    ASSERT_TRUE(on_b.open(b.port, b.origin(), ec, "/play?name=ben")) << ec.message();
    // Within two heartbeats each teacher sees both, its own first.
    std::string state;
    // Up to 100 looks 100 ms apart, so about 10 s for ben to cross from b's heartbeat to a's page.
    for (int i = 0; i < 100; ++i) {
        state = request(a.port, "/teacher/state", http::verb::get, {{"X-Quarn-Key", a.key}}).body;
        if (state.find(R"("name":"ben")") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(state.find(R"("name":"amy")"), state.find(R"("name":"ben")")) << state;
    const std::string on_b_page = once_it_holds(b, "/teacher/state", R"("name":"amy")");
    EXPECT_NE(on_b_page.find(R"("name":"amy")"), std::string::npos) << on_b_page;
    // Server B killed: its player is gone from A's page within the 10 s a heartbeat is trusted.
    kill(b.pid, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    // About 15 s of looking, longer than the 13 s allowed below, so a player who leaves late is
    // reported as late and not as still there.
    for (int i = 0; i < 150; ++i) {
        state = request(a.port, "/teacher/state", http::verb::get, {{"X-Quarn-Key", a.key}}).body;
        if (state.find(R"("name":"ben")") == std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(state.find(R"("name":"ben")"), std::string::npos) << state;
    // Amy must remain: a page that had merely lost its whole list would also be without ben.
    EXPECT_NE(state.find(R"("name":"amy")"), std::string::npos) << state;
    // The 10 s of trust and 3 s to spare for polling and a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 13s);
}

TEST(ServedStore, TheTeachersActionsChangeTheStoresList) {
    NEED_POSTGRES(db);
    const Folder folder;
    Store store(db.uri);
    HighScoreTable list;
    int n = 0;
    // ANN with 900 stands first and CY with 700 second; the requests below depend on that order.
    store.enter({{"e1", {"ANN", "x", 900}}, {"e2", {"CY", "y", 700}}}, list, n);
    Server s(QUARN_PROGRAM, serving(folder, db.uri));
    ASSERT_GT(s.port, 0);
    // The posts carry the page's origin besides the key; the reads of the teacher's pages in these
    // tests send the key alone.
    const std::vector<std::pair<std::string, std::string>> teacher = {{"X-Quarn-Key", s.key},
                                                                      {"Origin", s.origin()}};
    // Place 2 is CY's, so a request naming ANN with 900 there does not fit the list and must
    // remove nothing. The same name and score at place 1 then succeed.
    EXPECT_EQ(
        request(s.port, "/teacher/remove", http::verb::post, teacher, "place=2&score=900&name=ANN")
            .body,
        R"({"error":"The list has changed; look again."})");
    const Reply removed =
        request(s.port, "/teacher/remove", http::verb::post, teacher, "place=1&score=900&name=ANN");
    EXPECT_EQ(removed.body, R"({"removed":1})");
    ASSERT_EQ(store.load_list(list), 10);
    // CY has moved up from second place into the gap.
    EXPECT_EQ(list.at(1).name, "CY");
    const Reply fresh = request(s.port, "/teacher/new-list", http::verb::post, teacher);
    EXPECT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(fresh.body, R"({"backup":"quarn_old_lists 1"})");
    EXPECT_EQ(store.load_list(list), 11);
    // An empty name marks a free place, so the new list has nobody at its top.
    EXPECT_EQ(list.at(1).name, "");
    const std::string places = once_it_holds(s, "/scores.json", R"("places":[])");
    EXPECT_NE(places.find(R"("places":[])"), std::string::npos) << places;
}

// A page joined as ann answers, right, the one drill of a live drill the teacher starts.
void answer_a_live_drill(const Server& s, const Folder& folder, Player& p) {
    PageText screen;
    // Looks at the screen before reading, so text that is already there needs no further message.
    // An empty message means that none came, and ends the wait with false.
    const auto until = [&](int row, int col, const std::string& text) {
        while (!screen.shows(row, col, text)) {
            const std::string m = p.next();
            if (m.empty()) return false;
            screen.apply(m);
        }
        return true;
    };
    beast::error_code ec;
    ASSERT_TRUE(p.open(s.port, s.origin(), ec, "/play?name=ann")) << ec.message();
    ASSERT_TRUE(until(21, 9, "PRESS ANY KEY TO CONTINUE"));
    // The drill is started only after the teacher's page has had time to show ann at the title.
    // The result is not checked here; if she were not in the drill, the wait for DRILL # 1 would
    // fail.
    once_it_holds(s, "/teacher/state", R"("screen":"title")");
    const Reply started = request(s.port, "/teacher/live/start", http::verb::post,
                                  {{"X-Quarn-Key", s.key}, {"Origin", s.origin()}}, "drills=1");
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_TRUE(until(2, 17, "DRILL # 1 "));
    std::string reference = screen.at(6, 12, 20);
    // The field is 20 columns wide and padded with blanks: a reference of 8 characters has its
    // last one at index 7, and the erase starts at 8. For an all-blank field npos + 1 is 0, which
    // leaves an empty string.
    reference.erase(reference.find_last_not_of(' ') + 1);
    for (const char ch : folder.first_word(reference)) p.key(false, ch);
    // 13 is the Enter key, which sends the word.
    p.key(false, 13);
    ASSERT_TRUE(until(16, 18, "CORRECT"));
}

TEST(ServedStore, ALiveDrillCountsAndRecordsInTheStore) {
    NEED_POSTGRES(db);
    const Folder folder;
    Server s(QUARN_PROGRAM, serving(folder, db.uri));
    ASSERT_GT(s.port, 0);
    Player p;
    // An ASSERT inside the helper returns only from the helper; this wrapper is what stops the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(answer_a_live_drill(s, folder, p));
    Store store(db.uri);
    std::string results;
    // Up to 20 s, since the row is written only after the drill's standings have been shown.
    for (int i = 0; i < 200; ++i) {
        results = store.results_csv();
        if (results.find(",yes,1\r\n") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(results.find(",ann,1,,,"), std::string::npos) << results;
    EXPECT_NE(results.find(",yes,yes,1\r\n"), std::string::npos) << results;
    // Its seed was claimed from the store, and its entry is the store's list's.
    EXPECT_EQ(store.last_counter(), 1);
    HighScoreTable list;
    ASSERT_GE(store.load_list(list), 1);
    EXPECT_EQ(list.at(1).name, "ann");
    EXPECT_EQ(folder.read("QDNUM.DAT"), "0\r\n");
}

// A cluster of the test's own, which it may stop and start while other tests run.
struct OwnCluster {
    // The process id keeps test programs running at the same time from sharing one cluster's file.
    fs::path info = fs::temp_directory_path() / ("quarn-own-pg-" + std::to_string(getpid()));
    std::string admin;
    bool started = false;
    OwnCluster() {
        started = std::system(("bash " + script() + " start " + info.string()).c_str()) == 0;
        // The script leaves the connection string on the first line. After a failed start admin
        // may be empty, which is why the tests check both started and the leading host= before
        // using it.
        std::ifstream in(info);
        std::getline(in, admin);
    }
    // Each test declares its cluster before its Server, so the server is destroyed first and the
    // cluster stopped after it.
    ~OwnCluster() {
        [[maybe_unused]] const int r =
            std::system(("bash " + script() + " stop " + info.string()).c_str());
    }
    static std::string script() {
        return (fs::path(QUARN_SOURCE_DIR) / "tests" / "store" / "postgres_fixture.sh").string();
    }
    // Stopped now, and started again after `seconds`, while the test goes on.
    std::thread pause(int seconds) const {
        // The command is put together here and captured by value, so the thread uses nothing of
        // this object while it runs.
        const std::string command =
            "bash " + script() + " pause " + info.string() + " " + std::to_string(seconds);
        return std::thread(
            [command] { [[maybe_unused]] const int r = std::system(command.c_str()); });
    }
};

TEST(ServedStore, APostgresRestartMidClassHoldsTheGameAndLosesNothing) {
    NEED_POSTGRES(shared);  // only to skip where there is no PostgreSQL at all
    const OwnCluster cluster;
    ASSERT_TRUE(cluster.started && cluster.admin.rfind("host=", 0) == 0) << cluster.admin;
    const Folder folder;
    Server s(QUARN_PROGRAM, serving(folder, cluster.admin));
    ASSERT_GT(s.port, 0);
    Player p;
    beast::error_code ec;
    ASSERT_TRUE(p.open(s.port, s.origin(), ec)) << ec.message();
    p.next();
    std::thread restart = cluster.pause(3);
    // Time for the stop to take hold, so that the keys arrive while the store is away.
    std::this_thread::sleep_for(1s);
    // The game's claim waits for the store to come back, within the retry limit, and then the
    // player count is asked.
    p.key(false, 'x');
    p.key(false, 'x');
    PageText screen;
    // Ends when the question is on the screen or when 12 s pass without a message. The screen is
    // checked first, so nothing is read past the question.
    for (std::string m; !screen.shows(10, 8, "HOW MANY PLAYERS") && !(m = p.next(12s)).empty();)
        screen.apply(m);
    EXPECT_TRUE(screen.shows(10, 8, "HOW MANY PLAYERS"));
    // The script has finished by the time this returns, so PostgreSQL is back before the next line
    // connects.
    restart.join();
    Store store(cluster.admin);
    // One game, one value: a claim made again after the break and counted both times would give 2.
    EXPECT_EQ(store.last_counter(), 1);
}

TEST(ServedStore, AStoreAwayPastTheRetryLimitIsToldAsAFileFailureIs) {
    NEED_POSTGRES(shared);
    const OwnCluster cluster;
    ASSERT_TRUE(cluster.started && cluster.admin.rfind("host=", 0) == 0) << cluster.admin;
    const Folder folder;
    Server s(QUARN_PROGRAM, serving(folder, cluster.admin));
    ASSERT_GT(s.port, 0);
    Player p;
    beast::error_code ec;
    ASSERT_TRUE(p.open(s.port, s.origin(), ec)) << ec.message();
    // Long enough that the claim runs out of retries while the store is still away, unlike the 3 s
    // of the test before.
    std::thread restart = cluster.pause(14);
    std::this_thread::sleep_for(500ms);
    p.key(false, 'x');
    p.key(false, 'x');
    PageText screen;
    // Any row will do, so the test does not depend on where the message is placed.
    const auto told = [&] {
        for (const std::string& row : screen.rows)
            if (row.find("Class store not reachable") != std::string::npos) return true;
        return false;
    };
    const auto asked = std::chrono::steady_clock::now();
    for (std::string m; !told() && !(m = p.next(15s)).empty();) screen.apply(m);
    EXPECT_TRUE(told());
    // Told after the retries, not at once.
    EXPECT_GT(std::chrono::steady_clock::now() - asked, 9s);
    restart.join();
}

// Once `admin` no longer connects: the cluster is stopped (at most a few seconds).
bool until_down(const std::string& admin) {
    // 100 tries 50 ms apart, about 5 s and the time the tries take. False means that the cluster
    // never went down, and a test going on from there would prove nothing about an outage.
    for (int i = 0; i < 100; ++i) {
        // admin_sql gives an empty string when the statement went through, so any text here is the
        // failed connection being waited for.
        if (!admin_sql(admin, "SELECT 1").empty()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string text_of(const fs::path& file) {
    // A file that cannot be opened reads as empty text.
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t times_in(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is in
    // "aaa" twice.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ServedStore, TheTeachersActionWaitsOutAPostgresRestartAndIsDoneOnce) {
    NEED_POSTGRES(shared);
    const OwnCluster cluster;
    ASSERT_TRUE(cluster.started && cluster.admin.rfind("host=", 0) == 0) << cluster.admin;
    HighScoreTable list;
    {
        // The block closes this connection before the cluster is paused, so only the server's own
        // connections meet the restart.
        Store store(cluster.admin);
        int n = 0;
        store.enter(
            {{"e1", {"ANN", "x", 900}}, {"e2", {"BOB", "y", 800}}, {"e3", {"CY", "z", 700}}}, list,
            n);
    }
    const Folder folder;
    const fs::path log = folder.path / "log";
    Server s(QUARN_PROGRAM, serving(folder, cluster.admin), log.string());
    ASSERT_GT(s.port, 0);
    std::thread restart = cluster.pause(3);
    // Waiting for the refused connection, and not for a fixed time, makes sure the request below
    // is sent after the store has gone.
    ASSERT_TRUE(until_down(cluster.admin));
    const Reply removed =
        request(s.port, "/teacher/remove", http::verb::post,
                {{"X-Quarn-Key", s.key}, {"Origin", s.origin()}}, "place=1&score=900&name=ANN");
    restart.join();
    EXPECT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.body, R"({"removed":1})");
    Store store(cluster.admin);
    ASSERT_EQ(store.load_list(list), 10);
    // BOB and CY each moved up by one place, so exactly one entry went although the write was
    // tried more than once.
    EXPECT_EQ(list.at(1).name, "BOB");
    EXPECT_EQ(list.at(2).name, "CY");
    // Proves that the outage was really met: without a retry in the log, the removal could have
    // gone through undisturbed.
    EXPECT_NE(text_of(log).find("store write retried"), std::string::npos) << text_of(log);
}

TEST(ServedStore, ALiveDrillsRecordsWaitOutAPostgresRestartAndAreWrittenOnce) {
    NEED_POSTGRES(shared);
    const OwnCluster cluster;
    ASSERT_TRUE(cluster.started && cluster.admin.rfind("host=", 0) == 0) << cluster.admin;
    const Folder folder;
    const fs::path log = folder.path / "log";
    Server s(QUARN_PROGRAM, serving(folder, cluster.admin), log.string());
    ASSERT_GT(s.port, 0);
    Player p;
    // Played to its right answer while the store is still up, so that only the records fall into
    // the outage.
    ASSERT_NO_FATAL_FAILURE(answer_a_live_drill(s, folder, p));
    // The drill ends once its standings have been shown (5 s), and its records are written,
    // while PostgreSQL is away.
    std::thread restart = cluster.pause(8);
    ASSERT_TRUE(until_down(cluster.admin));
    restart.join();
    Store store(cluster.admin);
    std::string results;
    for (int i = 0; i < 150; ++i) {
        results = store.results_csv();
        if (results.find(",ann,") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    // The retried write must leave a single row; a second one would mean that the first attempt
    // had been kept as well.
    EXPECT_EQ(times_in(results, ",ann,"), 1u) << results;
    EXPECT_NE(results.find(",yes,yes,1\r\n"), std::string::npos) << results;
    HighScoreTable list;
    ASSERT_GE(store.load_list(list), 2);
    EXPECT_EQ(list.at(1).name, "ann");
    // With ann first and the second place free, her entry too was made only once.
    EXPECT_EQ(list.at(2).name, "");
    const std::string err = text_of(log);
    EXPECT_NE(err.find("store write retried"), std::string::npos) << err;
    EXPECT_EQ(err.find("store write failed"), std::string::npos) << err;
}

// Needs no PostgreSQL, so it runs where the other tests are skipped.
TEST(ServedStore, AServerThatCannotReachTheStoreSaysSoAndEnds) {
    const Folder folder;
    const fs::path log = folder.path / "log";
    // A host that begins with a slash is a directory of Unix sockets to PostgreSQL's client
    // library. This one does not exist, so connecting fails without any network.
    Server s(QUARN_PROGRAM, serving(folder, "host=/nonexistent-quarn user=quarn dbname=quarn"),
             log.string());
    EXPECT_EQ(s.line, "");
    const std::optional<int> status = s.wait_exit(5s);
    // No status means that the server was still running after 5 s; it has to be ruled out before
    // the value is read.
    ASSERT_TRUE(status.has_value());
    // The exit code has a meaning only after a normal exit, so a server ended by a signal does not
    // pass.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    std::ifstream in(log);
    const std::string err{std::istreambuf_iterator<char>(in), {}};
    // The store is named as user@host/dbname, and the host brings its own slash, hence
    // quarn@/nonexistent-quarn/quarn. The reason after the colon is left open.
    EXPECT_NE(err.find("quarn-drill: cannot reach the store quarn@/nonexistent-quarn/quarn: "),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace quarn
