// The server as a player's browser meets it: the real program, over loopback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "serve/class_folder.hpp"
#include "serve/web_client.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;

using Folder = ClassFolder;

struct Serving {
    Folder folder;
    Server server;
    explicit Serving(std::vector<std::string> more = {})
        : server(QUARN_PROGRAM, arguments(folder, std::move(more))) {}
    static std::vector<std::string> arguments(const Folder& f, std::vector<std::string> more) {
        std::vector<std::string> args = {"--serve", "127.0.0.1:0", "--folder", f.path.string()};
        if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    int port() const { return server.port; }
};

// A player at the title screen; its game's process.
pid_t start_playing(Serving& s, Player& p) {
    beast::error_code ec;
    EXPECT_TRUE(p.open(s.port(), s.server.origin(), ec)) << ec.message();
    const std::string first = p.next();
    EXPECT_EQ(first.rfind(R"({"t":"s","u":[[1,1,)", 0), 0u) << first;
    const std::vector<pid_t> games = games_of(s.server.pid);
    EXPECT_EQ(games.size(), 1u);
    return games.empty() ? -1 : games.back();
}

TEST(Server, SaysWhereToPlayAndServesOnlyItsOwnPaths) {
    Serving s;
    EXPECT_EQ(s.server.line, "Open http://127.0.0.1:" + std::to_string(s.port()) + "/ to play");
    EXPECT_EQ(s.server.teacher, "Teacher: http://127.0.0.1:" + std::to_string(s.port()) +
                                    "/teacher with the key " + s.server.key);
    EXPECT_EQ(s.server.key.size(), 32u);
    EXPECT_EQ(s.server.key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(Serving().server.key, s.server.key);
    const Reply page = request(s.port(), "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<html"), std::string::npos);
    EXPECT_EQ(request(s.port(), "/?from=a-link").status, 200);
    for (const char* target :
         {"/index.html", "/../etc/passwd", "/%2e%2e/etc/passwd", "/../../../../etc/passwd",
          "//etc/passwd", "/favicon.ico", "/web/index.html", "/Quarn.Dat", "/QUARN.JS", "*"})
        EXPECT_EQ(request(s.port(), target).status, 404) << target;
    EXPECT_EQ(request(s.port(), "/", http::verb::post).status, 405);
    EXPECT_EQ(request(s.port(), "/play").status, 426);
    EXPECT_TRUE(games_of(s.server.pid).empty());
}

TEST(Server, RefusesAWebSocketFromAnotherOrigin) {
    Serving s;
    for (const std::string& origin :
         {std::string("http://evil.example"), std::string(""), std::string("null"),
          std::string("http://127.0.0.1"), "ftp://127.0.0.1:" + std::to_string(s.port()),
          s.server.origin() + ".evil.example"}) {
        Player p;
        beast::error_code ec;
        EXPECT_FALSE(p.open(s.port(), origin, ec)) << origin;
    }
    EXPECT_TRUE(games_of(s.server.pid).empty());
    // Its own address, as a browser says it directly or through a proxy that speaks TLS.
    Player own, behind_tls;
    beast::error_code ec;
    EXPECT_TRUE(own.open(s.port(), s.server.origin(), ec)) << ec.message();
    EXPECT_TRUE(behind_tls.open(s.port(), "https://127.0.0.1:" + std::to_string(s.port()), ec))
        << ec.message();
}

TEST(Server, KeysReachTheGameAndItsScreenComesBack) {
    Serving s;
    Player p;
    start_playing(s, p);
    p.key(false, 13);  // any key leaves the title for the instructions
    const std::string update = p.next();
    EXPECT_EQ(update.rfind(R"({"t":"s")", 0), 0u) << update;
    // Esc on the instructions ends the run: the page is told, then the connection closes.
    std::string last;
    for (int i = 0; i < 50; ++i) {
        p.key(false, 27);
        last = p.next();
        if (last.rfind(R"({"t":"e")", 0) == 0) break;
    }
    EXPECT_EQ(last, R"({"t":"e","status":0,"message":""})");
    EXPECT_EQ(p.next(), "");
}

TEST(Server, AQuietGameSendsAHeartbeatAndTakesThePagesOwn) {
    Serving s;
    Player p;
    start_playing(s, p);
    // The page's heartbeat is no key, and no message a page of ours never sends.
    ASSERT_TRUE(p.send_text(R"({"t":"h"})"));
    // The title stands still: within a few seconds the game says it is there all the same.
    beast::error_code ec;
    p.buffer.clear();
    p.ws.read(p.buffer, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(beast::buffers_to_string(p.buffer.data()), R"({"t":"h"})");
    p.key(false, 13);
    const std::string update = p.next();
    EXPECT_EQ(update.rfind(R"({"t":"s")", 0), 0u) << update;
}

TEST(Server, OnePlayerOverTheLimitIsToldTheGameIsFull) {
    Serving s({"--max-players", "1"});
    Player first;
    const pid_t game = start_playing(s, first);
    Player second;
    beast::error_code ec;
    ASSERT_TRUE(second.open(s.port(), s.server.origin(), ec)) << ec.message();
    EXPECT_EQ(second.next(), R"({"t":"full"})");
    EXPECT_EQ(second.next(), "");
    EXPECT_EQ(games_of(s.server.pid), std::vector<pid_t>{game});
    // Once the first has gone, the next one plays.
    first.drop();
    ASSERT_TRUE(gone_within(game, 2s));
    // The server learns of the end when the game's status channel closes, which can come a
    // moment after the process is seen on its way out: a join meanwhile is still told "full".
    for (int tries = 0;; ++tries) {
        Player third;
        ASSERT_TRUE(third.open(s.port(), s.server.origin(), ec)) << ec.message();
        const std::string firstly = third.next();
        if (firstly.rfind(R"({"t":"s","u":[[1,1,)", 0) == 0) break;
        ASSERT_EQ(firstly, R"({"t":"full"})");
        ASSERT_LT(tries, 40) << "the place never came free";
        std::this_thread::sleep_for(50ms);
    }
}

TEST(Server, AGoneConnectionEndsItsGameWithinTwoSeconds) {
    Serving s;
    const struct {
        const char* how;
        void (*end)(Player&);
    } ways[] = {
        {"the page closed", [](Player& p) { p.ws.close(websocket::close_code::going_away); }},
        {"the connection dropped", [](Player& p) { p.drop(); }},
        {"a message that is no key", [](Player& p) { p.send_text("hello"); }},
        {"a message too long",
         [](Player& p) { p.send_text("{\"k\":[0,13]}" + std::string(100, ' ')); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Player p;
        const pid_t game = start_playing(s, p);
        ASSERT_GT(game, 0);
        way.end(p);
        EXPECT_TRUE(gone_within(game, 2s));
    }
    EXPECT_EQ(request(s.port(), "/").status, 200);
}

TEST(Server, IdleConnectionsForkNothingAndKeepNoPlayerOut) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 1100u) << "too few descriptors for the test";
    Serving s;
    asio::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 1000; ++i) idle.push_back(connect_to(io, s.port()));
    EXPECT_EQ(request(s.port(), "/").status, 200);
    EXPECT_TRUE(games_of(s.server.pid).empty());
    Player p;
    start_playing(s, p);
}

TEST(Server, SigtermEndsEveryGameAsASignalDoesAndTheServer) {
    Serving s;
    Player a, b;
    const pid_t game_a = start_playing(s, a);
    const pid_t game_b = [&] {
        beast::error_code ec;
        EXPECT_TRUE(b.open(s.port(), s.server.origin(), ec));
        b.next();
        for (const pid_t pid : games_of(s.server.pid))
            if (pid != game_a) return pid;
        return pid_t{-1};
    }();
    ASSERT_GT(game_b, 0);
    kill(s.server.pid, SIGTERM);
    const std::optional<int> status = s.server.wait_exit(2s);
    ASSERT_TRUE(status.has_value()) << "the server is still there after 2 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(gone_within(game_a, 0ms));
    EXPECT_TRUE(gone_within(game_b, 0ms));
    // Each page was told its run ended as SIGTERM ends a terminal game.
    for (Player* p : {&a, &b}) {
        std::string last, m;
        while (!(m = p->next()).empty()) last = m;
        EXPECT_EQ(last, R"({"t":"e","status":143,"message":""})");
    }
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(file, fs::perms::all);
}

std::string record(const std::string& name, const std::string& date, int score) {
    return "\"" + name + "\",\"" + date + "\"," + std::to_string(score) + "\r\n";
}

// The last message of a run: its end message, once the connection has closed.
std::string last_message(Player& p) {
    std::string last, m;
    while (!(m = p.next()).empty()) last = m;
    return last;
}

TEST(Server, EveryTeacherPathNeedsTheKeyAndEveryActionTheServersOwnOrigin) {
    Serving s;
    const std::string list = record("ANN", "12-01-26", 900) + record("BOB", "12-02-26", 800);
    write_file(s.folder.path / "TOP.DAT", list);
    const std::string own = s.server.origin();
    const std::string key = s.server.key;
    std::string wrong = key;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* why;
        std::string target;
        http::verb method;
        Headers headers;
        int status;
    } cases[] = {
        {"no key", "/teacher/state", http::verb::get, {}, 403},
        {"no key", "/teacher/results.csv", http::verb::get, {}, 403},
        {"no key", "/teacher/new-list", http::verb::post, {{"Origin", own}}, 403},
        {"no key", "/teacher/remove", http::verb::post, {{"Origin", own}}, 403},
        {"no key", "/teacher/", http::verb::get, {}, 403},
        {"no key", "/teacher/no-such-path", http::verb::get, {}, 403},
        {"no key", "/teacher/../scores.json", http::verb::get, {}, 403},
        {"no key", "/teachers", http::verb::get, {}, 403},
        // The key is never taken from an address.
        {"the key in the address", "/teacher/state?key=" + key, http::verb::get, {}, 403},
        {"an empty key", "/teacher/state", http::verb::get, {{"X-Quarn-Key", ""}}, 403},
        {"a wrong key", "/teacher/state", http::verb::get, {{"X-Quarn-Key", wrong}}, 403},
        {"a key cut short",
         "/teacher/state",
         http::verb::get,
         {{"X-Quarn-Key", key.substr(0, 31)}},
         403},
        {"a key too long", "/teacher/state", http::verb::get, {{"X-Quarn-Key", key + "0"}}, 403},
        {"a wrong key",
         "/teacher/new-list",
         http::verb::post,
         {{"X-Quarn-Key", wrong}, {"Origin", own}},
         403},
        {"another origin",
         "/teacher/new-list",
         http::verb::post,
         {{"X-Quarn-Key", key}, {"Origin", "http://evil.example"}},
         403},
        {"another origin",
         "/teacher/remove",
         http::verb::post,
         {{"X-Quarn-Key", key}, {"Origin", own + ".evil.example"}},
         403},
        {"no origin", "/teacher/new-list", http::verb::post, {{"X-Quarn-Key", key}}, 403},
        {"an action by GET", "/teacher/new-list", http::verb::get, {{"X-Quarn-Key", key}}, 405},
        {"right key", "/teacher/state", http::verb::get, {{"X-Quarn-Key", key}}, 200},
        {"right key", "/teacher/results.csv", http::verb::get, {{"X-Quarn-Key", key}}, 200},
        {"right key", "/teacher/no-such-path", http::verb::get, {{"X-Quarn-Key", key}}, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.why) + ": " + c.target);
        const Reply r = request(s.port(), c.target, c.method, c.headers);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(r.body, "Forbidden.\n");
        }
        if (c.target.rfind("/teacher/", 0) == 0 || c.target.rfind("/teacher?", 0) == 0) {
            EXPECT_EQ(r.headers["Referrer-Policy"], "no-referrer");
            EXPECT_EQ(r.headers["Cache-Control"], "no-store");
            EXPECT_EQ(r.headers["X-Content-Type-Options"], "nosniff");
            EXPECT_EQ(r.headers["X-Frame-Options"], "DENY");
        }
    }
    // Nothing refused changed the list.
    EXPECT_EQ(read_file(s.folder.path / "TOP.DAT"), list);
    EXPECT_FALSE(fs::exists(s.folder.path / "TOP.DAT.1"));
    // The teacher's page itself, which asks for the key, is there for anyone.
    EXPECT_EQ(request(s.port(), "/teacher").status, 200);
}

TEST(Server, TheTeachersActionsChangeTheListAndTheProjectorSeesIt) {
    Serving s;
    write_file(s.folder.path / "TOP.DAT", record("ANN", "12-01-26", 900) +
                                              record("<img src=x>\x01\x82", "", 800) +
                                              record("CY", "12-03-26", 700));
    const std::vector<std::pair<std::string, std::string>> teacher = {
        {"X-Quarn-Key", s.server.key}, {"Origin", s.server.origin()}};
    const Reply before = request(s.port(), "/scores.json");
    EXPECT_EQ(before.content_type, "application/json");
    EXPECT_EQ(before.body, R"({"players":0,"shown":10,"places":[[1,"ANN","12-01-26","900"],)"
                           R"([2,"<img src=x>☺é","","800"],[3,"CY","12-03-26","700"]]})");
    // Only the entry still there as the teacher saw it goes.
    const std::string seen = "place=2&score=800&name=%3Cimg%20src%3Dx%3E%E2%98%BA%C3%A9";
    EXPECT_EQ(
        request(s.port(), "/teacher/remove", http::verb::post, teacher, "place=2&score=700&name=CY")
            .body,
        R"({"error":"The list has changed; look again."})");
    const Reply removed = request(s.port(), "/teacher/remove", http::verb::post, teacher, seen);
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, R"({"removed":2})");
    EXPECT_EQ(request(s.port(), "/teacher/remove", http::verb::post, teacher, seen).status, 409);
    EXPECT_EQ(request(s.port(), "/teacher/remove", http::verb::post, teacher, "place=x").status,
              400);
    EXPECT_EQ(request(s.port(), "/scores.json").body,
              R"({"players":0,"shown":10,"places":[[1,"ANN","12-01-26","900"],)"
              R"([2,"CY","12-03-26","700"]]})");
    // A new list keeps the old one under a new number, through the proxy's https origin too.
    const Reply fresh = request(s.port(), "/teacher/new-list", http::verb::post,
                                {{"X-Quarn-Key", s.server.key},
                                 {"Origin", "https://127.0.0.1:" + std::to_string(s.port())}});
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, R"({"backup":"TOP.DAT.1"})");
    EXPECT_EQ(read_file(s.folder.path / "TOP.DAT"),
              read_file(fs::path(QUARN_SOURCE_DIR) / "data/TOP.DAT"));
    EXPECT_EQ(request(s.port(), "/teacher/new-list", http::verb::post, teacher).body,
              R"({"backup":"TOP.DAT.2"})");
    EXPECT_EQ(request(s.port(), "/scores.json").body, R"({"players":0,"shown":10,"places":[]})");
}

// The threads of a process.
std::size_t threads_of(pid_t pid) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// The teacher's state once it holds `part`; what it last held after a few seconds without.
std::string state_with(const Serving& s, const std::string& part) {
    std::string state;
    for (int i = 0; i < 500; ++i) {
        state =
            request(s.port(), "/teacher/state", http::verb::get, {{"X-Quarn-Key", s.server.key}})
                .body;
        if (state.find(part) != std::string::npos) break;
        std::this_thread::sleep_for(10ms);
    }
    return state;
}

// The server never has a second thread, so that no game it forks can inherit a lock or a
// mutex that thread held: an action waiting for the list's lock waits in a helper process,
// and meanwhile players join, and their games take the run counter's lock and play.
TEST(Server, AnActionWaitingForTheListsLockKeepsNothingElseWaitingAndTheServerOneThread) {
    Serving s;
    write_file(s.folder.path / "TOP.DAT", record("ANN", "12-01-26", 900));
    const std::vector<std::pair<std::string, std::string>> teacher = {
        {"X-Quarn-Key", s.server.key}, {"Origin", s.server.origin()}};
    EXPECT_EQ(threads_of(s.server.pid), 1u);
    // The list's lock held here, as by a game writing the list.
    const fs::path lock_file = s.folder.path / ".TOP.DAT.lock";
    const int lock = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    fchmod(lock, 0666);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    Reply first;
    std::thread waiting(
        [&] { first = request(s.port(), "/teacher/new-list", http::verb::post, teacher); });
    // Under way once the server has a helper for it.
    for (int i = 0; i < 500 && helpers_of(s.server.pid).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    // Not an ASSERT: the request's thread must be joined whatever happens.
    EXPECT_EQ(helpers_of(s.server.pid).size(), 1u);
    EXPECT_EQ(threads_of(s.server.pid), 1u);
    const Reply second = request(s.port(), "/teacher/remove", http::verb::post, teacher,
                                 "place=1&score=900&name=ANN");
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.body, R"({"error":"Another change to the list is under way; try again."})");
    EXPECT_EQ(request(s.port(), "/scores.json").status, 200);
    // Three players join and reach their first drill, for which each game claims the run
    // counter under its lock.
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<Player>());
        beast::error_code ec;
        EXPECT_TRUE(players.back()->open(s.port(), s.server.origin(), ec,
                                         "/play?name=p" + std::to_string(i)))
            << ec.message();
        EXPECT_EQ(players.back()->next().rfind(R"({"t":"s")", 0), 0u);
        EXPECT_EQ(threads_of(s.server.pid), 1u);
    }
    for (auto& p : players)
        for (const int key : {'x', 'x', '1', 'x'}) p->key(false, key);
    for (int i = 0; i < 3; ++i) {
        const std::string drill = R"("name":"p)" + std::to_string(i) + R"(","screen":"drill")";
        EXPECT_NE(state_with(s, drill).find(drill), std::string::npos) << drill;
    }
    EXPECT_EQ(threads_of(s.server.pid), 1u);
    flock(lock, LOCK_UN);
    close(lock);
    waiting.join();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, R"({"backup":"TOP.DAT.1"})");
    EXPECT_EQ(read_file(s.folder.path / "TOP.DAT.1"), record("ANN", "12-01-26", 900));
    EXPECT_EQ(threads_of(s.server.pid), 1u);
}

// Stopped in the middle of a live drill, while a game holds the results' lock a moment, the
// server still writes every player's results so far before it goes.
TEST(Server, SigtermDuringALiveDrillWritesItsResultsSoFar) {
    Serving s;
    Player players[2];
    PageText screens[2];
    const auto until = [&](int i, int row, int col, const std::string& text) {
        while (!screens[i].shows(row, col, text)) {
            const std::string m = players[i].next();
            if (m.empty()) return false;
            screens[i].apply(m);
        }
        return true;
    };
    for (int i = 0; i < 2; ++i) {
        beast::error_code ec;
        ASSERT_TRUE(
            players[i].open(s.port(), s.server.origin(), ec, "/play?name=p" + std::to_string(i)));
        ASSERT_TRUE(until(i, 21, 9, "PRESS ANY KEY TO CONTINUE"));
        const std::string title = R"("name":"p)" + std::to_string(i) + R"(","screen":"title")";
        EXPECT_NE(state_with(s, title).find(title), std::string::npos);
    }
    const Reply started =
        request(s.port(), "/teacher/live/start", http::verb::post,
                {{"X-Quarn-Key", s.server.key}, {"Origin", s.server.origin()}}, "drills=3");
    ASSERT_EQ(started.status, 200) << started.body;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(until(i, 2, 17, "DRILL # 1 "));
    std::string reference = screens[0].at(6, 12, 20);
    reference.erase(reference.find_last_not_of(' ') + 1);
    for (const char ch : s.folder.first_word(reference)) players[0].key(false, ch);
    players[0].key(false, 13);
    ASSERT_TRUE(until(0, 16, 18, "CORRECT"));
    const int points = std::atoi(screens[0].at(18, 21, 4).c_str());
    EXPECT_NE(state_with(s, R"("answered":1)").find(R"("answered":1)"), std::string::npos);

    const fs::path lock_file = s.folder.path / ".RESULTS.CSV.lock";
    const int lock = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    fchmod(lock, 0666);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    kill(s.server.pid, SIGTERM);
    std::this_thread::sleep_for(500ms);
    flock(lock, LOCK_UN);
    close(lock);
    const std::optional<int> status = s.server.wait_exit(3s);
    ASSERT_TRUE(status.has_value()) << "the server is still there after 3 s";
    const std::string results = read_file(s.folder.path / "RESULTS.CSV");
    EXPECT_NE(results.find(",p0,1,,," + std::to_string(points) + ",,1,,yes,yes,3\r\n"),
              std::string::npos)
        << results;
    EXPECT_NE(results.find(",p1,1,,,0,,0,,no,yes,3\r\n"), std::string::npos) << results;
}

TEST(Server, TheResultsDownloadHoldsWholeRecordsOnly) {
    Serving s;
    const std::string target = "/teacher/results.csv";
    const std::vector<std::pair<std::string, std::string>> with_key = {
        {"X-Quarn-Key", s.server.key}};
    const std::string header =
        "time,joining name,players,player 1,player 2,score 1,score 2,right 1,right 2,entered "
        "list,live drill,drills\r\n";
    const Reply none = request(s.port(), target, http::verb::get, with_key);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.content_type, "text/csv; charset=utf-8");
    EXPECT_EQ(none.headers["Content-Disposition"], "attachment; filename=\"RESULTS.CSV\"");
    EXPECT_EQ(none.body, header);
    const std::string record =
        "2026-12-23T14:05:09+01:00,Ren\xC3\xA9\xC3\xA9,1,,,812,,7,,yes,no,\r\n";
    // A record being appended as the teacher downloads is left for the next download.
    write_file(s.folder.path / "RESULTS.CSV", header + record + "2026-12-23T14:06");
    EXPECT_EQ(request(s.port(), target, http::verb::get, with_key).body, header + record);
    // The same records as JSON, for the teacher's page.
    const Reply json = request(s.port(), "/teacher/results.json", http::verb::get,
                               {{"X-Quarn-Key", s.server.key}});
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(json.body,
              R"({"columns":["time","joining name","players","player 1","player 2","score 1",)"
              R"("score 2","right 1","right 2","entered list","live drill","drills"],"records":[)"
              R"(["2026-12-23T14:05:09+01:00","Renéé","1","","","812","","7","","yes","no",""]]})");
}

TEST(Server, TheProjectorsListFollowsAHandEditAndCountsThePlayers) {
    Serving s;
    EXPECT_EQ(request(s.port(), "/scores.json").body, R"({"players":0,"shown":10,"places":[]})");
    Player p;
    start_playing(s, p);
    // Written in place, as an editor may: same size and maybe the same second.
    write_file(s.folder.path / "TOP.DAT", record("AAA", "12-24-26", 500));
    EXPECT_EQ(request(s.port(), "/scores.json").body,
              R"({"players":1,"shown":10,"places":[[1,"AAA","12-24-26","500"]]})");
    write_file(s.folder.path / "TOP.DAT", record("BBB", "12-24-26", 600));
    EXPECT_EQ(request(s.port(), "/scores.json").body,
              R"({"players":1,"shown":10,"places":[[1,"BBB","12-24-26","600"]]})");
    write_file(s.folder.path / "TOP.DAT", "\"not a list");
    EXPECT_EQ(request(s.port(), "/scores.json").body.rfind(R"({"players":1,"error":")", 0), 0u);
    // The teacher sees the same list.
    write_file(s.folder.path / "TOP.DAT", record("CCC", "", 1));
    const std::string state =
        request(s.port(), "/teacher/state", http::verb::get, {{"X-Quarn-Key", s.server.key}}).body;
    EXPECT_NE(state.find(R"("shown":10,"places":[[1,"CCC","","1"]]})"), std::string::npos) << state;
}

// A list far larger than any list (sparse, so it takes no room on disk) is refused unread: the
// projector says so at once, and the teacher's new list keeps no copy of it.
TEST(Server, AListTooLargeToBeOneIsRefusedUnread) {
    Serving s;
    const fs::path top = s.folder.path / "TOP.DAT";
    write_file(top, record("ANN", "12-01-26", 900));
    fs::resize_file(top, std::uintmax_t{2} << 30);
    EXPECT_EQ(request(s.port(), "/scores.json").body,
              R"({"players":0,"error":"File too large (reading TOP.DAT in )" +
                  s.folder.path.string() + ")\"}");
    const Reply fresh = request(s.port(), "/teacher/new-list", http::verb::post,
                                {{"X-Quarn-Key", s.server.key}, {"Origin", s.server.origin()}});
    EXPECT_NE(fresh.status, 200);
    EXPECT_NE(fresh.body.find("File too large"), std::string::npos) << fresh.body;
    EXPECT_FALSE(fs::exists(s.folder.path / "TOP.DAT.1"));
    EXPECT_EQ(fs::file_size(top), std::uintmax_t{2} << 30);
}

TEST(Server, TheJoiningNameAndWhereTheGameIsReachTheTeacher) {
    Serving s;
    Player named;
    beast::error_code ec;
    ASSERT_TRUE(
        named.open(s.port(), s.server.origin(), ec, "/play?name=Ren%C3%A9e%20%3Cb%3E%0A%22x%22"))
        << ec.message();
    named.next();
    const std::string who = R"({"players":[{"name":"Renée <b>\"x\"",)";
    std::string state = state_with(s, R"("screen":"title")");
    EXPECT_EQ(state.rfind(who + R"("screen":"title","players":0,"drill":0,"scores":[]}],)", 0), 0u)
        << state;
    // A second player, unnamed, is listed after the first.
    Player second;
    ASSERT_TRUE(second.open(s.port(), s.server.origin(), ec)) << ec.message();
    second.next();
    state = state_with(s, R"({"name":"","screen":"title")");
    EXPECT_NE(state.find(R"(,{"name":"","screen":"title")"), std::string::npos) << state;
    second.drop();
    // The first player's keys move the game on, and the teacher sees where it is.
    named.key(false, 'x');
    EXPECT_NE(state_with(s, R"("screen":"instructions")").find(who), std::string::npos);
    named.key(false, 'x');
    EXPECT_NE(state_with(s, R"("screen":"players")").find(who), std::string::npos);
    named.key(false, '1');
    named.key(false, 'x');
    state = state_with(s, R"("screen":"drill","players":1,"drill":1,"scores":[0]})");
    EXPECT_EQ(state.rfind(who + R"("screen":"drill","players":1,"drill":1,"scores":[0]})", 0), 0u)
        << state;
    Player refused;
    EXPECT_FALSE(refused.open(s.port(), s.server.origin(), ec, "/play?name=%FF"));
}

TEST(Server, AnIdleGameEndsAndSaysWhy) {
    Serving s({"--idle-minutes", "0.02"});
    Player p;
    const pid_t game = start_playing(s, p);
    EXPECT_EQ(
        last_message(p),
        R"({"t":"e","status":129,"message":"This game ended after 0.02 minutes without a key."})");
    EXPECT_TRUE(gone_within(game, 2s));
}

TEST(Server, EachKeyGivesAnIdleGameItsWholeTimeAgain) {
    Serving s({"--idle-minutes", "0.05"});  // 3 s
    Player p;
    start_playing(s, p);
    // Past the bound in all, but never that long without a key: each key still moves the game,
    // from the title through the instructions to the ready screen of one player.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(1200ms);
        p.key(false, "xx1"[i]);
        const std::string m = p.next();
        EXPECT_EQ(m.rfind(R"({"t":"s")", 0), 0u) << "key " << i + 1 << ": " << m;
    }
    EXPECT_EQ(
        last_message(p),
        R"({"t":"e","status":129,"message":"This game ended after 0.05 minutes without a key."})");
}

TEST(Server, TheTeachersKeyFromAFileOnlyItsOwnerCanRead) {
    Folder f;
    const fs::path file = f.path / "teacher.key";
    const std::string key = "a-key-that-lasts.all~year_2026";
    write_file(file, key + "\n");
    std::vector<std::string> args = Serving::arguments(f, {"--teacher-key-file", file.string()});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    {
        Server s(QUARN_PROGRAM, args);
        // The key from a file is never printed.
        EXPECT_EQ(s.key, "");
        EXPECT_EQ(s.teacher, "Teacher: http://127.0.0.1:" + std::to_string(s.port) +
                                 "/teacher with the key in " + file.string());
        EXPECT_EQ(request(s.port, "/teacher/state", http::verb::get, {{"X-Quarn-Key", key}}).status,
                  200);
    }
    // Others may never read it (its group may, when root owns it: the teacher-key tests).
    fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
    Server refused(QUARN_PROGRAM, args);
    const std::optional<int> status = refused.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(refused.line, "");
}

TEST(Server, RefusesToRunGamesAsRootWithoutAUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root is refused";
    Folder f;
    Server s(QUARN_PROGRAM, {"--serve", "127.0.0.1:0", "--folder", f.path.string()});
    const std::optional<int> status = s.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(s.line, "");
}

// What a game's process holds that it did not make itself.
struct Inherited {
    std::map<std::string, std::string> status;  // the lines of /proc/PID/status asked for
    std::string environment;
    std::vector<std::string> descriptors;  // "N -> what", in order
    bool own_session = false;
    long data_kb = -1;       // VmData: the heap and the rest of its writable memory
    std::string open_files;  // its soft limit on descriptors, from /proc/PID/limits
};

// The soft limit on open descriptors of `pid`, as /proc/PID/limits gives it.
std::string soft_open_files(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream fields(line.substr(std::strlen("Max open files")));
            std::string soft;
            fields >> soft;
            return soft;
        }
    return "";
}

Inherited inherited_by(pid_t game) {
    Inherited in;
    const std::string proc = "/proc/" + std::to_string(game);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        const std::string name = line.substr(0, line.find(':'));
        std::string value = line.substr(line.find(':') + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "VmData") in.data_kb = std::stol(value);
        for (const char* wanted : {"NoNewPrivs", "Seccomp", "CapBnd", "CapEff", "CapPrm", "Uid"})
            if (name == wanted) in.status[name] = value;
    }
    // What is left of the environment it started with (a wiped one reads as NULs).
    in.environment = read_file(proc + "/environ");
    std::erase(in.environment, '\0');
    std::vector<std::pair<int, std::string>> fds;
    for (const auto& e : fs::directory_iterator(proc + "/fd")) {
        std::string to = fs::read_symlink(e.path()).string();
        if (to.rfind("socket:", 0) == 0) to = "socket";
        fds.emplace_back(std::stoi(e.path().filename().string()), to);
    }
    std::sort(fds.begin(), fds.end());
    // Past the socket and the status channel only what the game makes itself: its event loop's
    // and its signals' own.
    for (const auto& [fd, to] : fds)
        if (fd <= 4 || (to.rfind("anon_inode:", 0) != 0 && to.rfind("pipe:", 0) != 0))
            in.descriptors.push_back(std::to_string(fd) + " -> " + to);
    in.own_session = getsid(game) == game && getpgid(game) == game;
    in.open_files = soft_open_files(game);
    return in;
}

// Whether `text` stands in the writable memory of `pid` (root only reads another's): every
// mapping up to 64 MB, read a megabyte at a time; larger ones (a sanitizer's reserved space)
// are passed over.
bool in_memory_of(pid_t pid, const std::string& text) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int mem = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return false;
    std::ifstream maps(proc + "/maps");
    bool found = false;
    std::string chunk(1 << 20, '\0');
    for (std::string line; !found && std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[1] != 'w' ||
            to - from > (64ul << 20))
            continue;
        // Chunks overlap by the text's length, so that none is missed across a boundary.
        for (unsigned long at = from; !found && at < to; at += chunk.size() - text.size()) {
            const std::size_t want = std::min<unsigned long>(chunk.size(), to - at);
            const ssize_t n = pread(mem, chunk.data(), want, static_cast<off_t>(at));
            if (n <= 0) break;
            found = std::string_view(chunk.data(), static_cast<std::size_t>(n)).find(text) !=
                    std::string_view::npos;
            if (static_cast<std::size_t>(n) < chunk.size()) break;
        }
    }
    close(mem);
    return found;
}

TEST(Server, AGameInheritsWhatAFreshStartGivesAndNothingOfTheServersHowEverOldItIs) {
    // Started with fewer descriptors than it may have, the server raises its own limit; its
    // games keep the one it was started with.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 512);
    setrlimit(RLIMIT_NOFILE, &files);
    const std::string started = std::to_string(files.rlim_cur);
    Serving s;
    const auto a_game = [&](Player& p) {
        const pid_t game = start_playing(s, p);
        EXPECT_GT(game, 0);
        return inherited_by(game);
    };
    Player first;
    const Inherited fresh = a_game(first);
    const std::string server_log =
        fs::read_symlink("/proc/" + std::to_string(s.server.pid) + "/fd/2");
    EXPECT_EQ(fresh.descriptors,
              (std::vector<std::string>{"0 -> /dev/null", "1 -> /dev/null", "2 -> " + server_log,
                                        "3 -> socket", "4 -> socket"}));
    EXPECT_EQ(fresh.environment, "");
    EXPECT_EQ(fresh.status.at("NoNewPrivs"), "1");
    EXPECT_EQ(fresh.status.at("Seccomp"), "2");
    EXPECT_EQ(fresh.status.at("CapEff"), "0000000000000000");
    if (geteuid() == 0) {
        EXPECT_EQ(fresh.status.at("CapBnd"), "0000000000000000");
    }
    EXPECT_TRUE(fresh.own_session);
    EXPECT_EQ(fresh.open_files, started);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max > files.rlim_cur) {
        EXPECT_EQ(soft_open_files(s.server.pid), std::to_string(files.rlim_max));
    }
    if (geteuid() == 0) {
        const std::vector<pid_t> games = games_of(s.server.pid);
        ASSERT_EQ(games.size(), 1u);
        EXPECT_FALSE(in_memory_of(games[0], s.server.key));
        EXPECT_FALSE(in_memory_of(zygote_of(s.server.pid), s.server.key));
#if !defined(__SANITIZE_ADDRESS__)
        // The look itself works (a sanitizer keeps the server's heap in space passed over).
        EXPECT_TRUE(in_memory_of(s.server.pid, s.server.key));
#endif
    }
    first.drop();

    // An older server: pages, lists and games served meanwhile.
    for (int i = 0; i < 200; ++i) request(s.port(), i % 2 ? "/" : "/scores.json");
    for (int i = 0; i < 20; ++i) {
        Player p;
        start_playing(s, p);
    }
    Player later;
    const Inherited old = a_game(later);
    EXPECT_EQ(old.descriptors, fresh.descriptors);
    EXPECT_EQ(old.environment, fresh.environment);
    EXPECT_EQ(old.status, fresh.status);
    EXPECT_EQ(old.own_session, fresh.own_session);
    EXPECT_EQ(old.open_files, started);
    // The same start whatever the server did: its memory as large as the first game's.
    EXPECT_NEAR(static_cast<double>(old.data_kb), static_cast<double>(fresh.data_kb), 64.0);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// The log's lines so far, each without its time ("2026-12-25 14:05:09 ").
std::vector<std::string> log_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() > 20 ? line.substr(20) : line);
    return lines;
}

// Waits until a line of the log starts with `start`; that line, or "" after two seconds.
std::string wait_for_line(const fs::path& file, const std::string& start) {
    for (int i = 0; i < 400; ++i) {
        for (const std::string& line : log_lines(file))
            if (line.rfind(start, 0) == 0) return line;
        std::this_thread::sleep_for(5ms);
    }
    return "";
}

// The log of one served game from the server's start to its end, with each kind of refusal
// and a game's fatal error between: what an administrator reads in the journal.
TEST(Server, LogsEachGameEachRefusalAndItsOwnStartAndEnd) {
    Folder f;
    const fs::path log = f.path.parent_path() / (f.path.filename().string() + ".log");
    Server s(QUARN_PROGRAM, Serving::arguments(f, {"--max-players", "1"}), log.string());
    ASSERT_GT(s.port, 0);
    const std::string user = geteuid() == 0 ? "nobody" : "";
    const std::string started = wait_for_line(log, "notice: server started ");
    EXPECT_EQ(started.rfind(
                  "notice: server started address=http://127.0.0.1:" + std::to_string(s.port) +
                      "/ folder=" + f.path.string() + " user=" + (user.empty() ? "" : user + " "),
                  0),
              0u)
        << started;
    EXPECT_NE(started.find(" max_players=1 idle_minutes=20 teacher_key=new"), std::string::npos)
        << started;

    // One game, from the title through the instructions page to Esc, which ends the run.
    Player anna;
    beast::error_code ec;
    ASSERT_TRUE(anna.open(s.port, s.origin(), ec, "/play?name=Anna%20B")) << ec.message();
    anna.next();
    const std::string game_started = wait_for_line(log, "info: game started ");
    const std::size_t pid_at = game_started.find("pid=") + 4;
    const std::string pid = game_started.substr(pid_at, game_started.find(' ', pid_at) - pid_at);
    EXPECT_EQ(game_started, "info: game started pid=" + pid + " name=\"Anna B\" client=127.0.0.1");

    // While it plays: full; another site's page; no key and a wrong key, neither ever logged.
    Player second;
    EXPECT_TRUE(second.open(s.port, s.origin(), ec));
    EXPECT_EQ(second.next(), R"({"t":"full"})");
    Player foreign;
    EXPECT_FALSE(foreign.open(s.port, "http://elsewhere.example", ec));
    EXPECT_EQ(request(s.port, "/teacher/state").status, 403);
    EXPECT_EQ(request(s.port, "/teacher/state", http::verb::get,
                      {{"X-Quarn-Key", "not-the-key-0123456789"}})
                  .status,
              403);
    anna.key(false, 'x');
    anna.key(false, 27);
    EXPECT_EQ(last_message(anna).rfind(R"({"t":"e","status":0)", 0), 0u);
    const std::string ended = wait_for_line(log, "info: game ended ");
    EXPECT_EQ(ended.rfind("info: game ended pid=" + pid +
                              " name=\"Anna B\" client=127.0.0.1 status=0 score=\"\" seconds=",
                          0),
              0u)
        << ended;

    // A game whose run counter is a FIFO: its fatal error's report, with the file and the
    // action, in the log as on its page.
    fs::remove(f.path / "QDNUM.DAT");
    ASSERT_EQ(mkfifo((f.path / "QDNUM.DAT").c_str(), 0666), 0);
    Player failing;
    ASSERT_TRUE(failing.open(s.port, s.origin(), ec)) << ec.message();
    // Past the title, the instructions and one player, a key after every message, until the
    // report's key ends the run.
    std::string end;
    failing.next();
    for (const char k : {'x', 'x', '1'}) failing.key(false, k);
    for (int i = 0; i < 200 && end.empty(); ++i) {
        const std::string m = failing.next();
        if (m.empty()) break;
        if (m.rfind(R"({"t":"e")", 0) == 0)
            end = m;
        else
            failing.key(false, 'x');
    }
    EXPECT_EQ(
        end.rfind(R"({"t":"e","status":1,"message":"Path/File access error (reading QDNUM.DAT)", 0),
        0u)
        << end;
    const std::string failed = wait_for_line(log, "error: game failed ");
    EXPECT_NE(failed.find(" status=1 report=\"Path/File access error (reading QDNUM.DAT in " +
                          f.path.string()),
              std::string::npos)
        << failed;

    EXPECT_NE(wait_for_line(log, "info: game ended pid=" +
                                     failed.substr(failed.find("pid=") + 4,
                                                   failed.find(' ', failed.find("pid=")) -
                                                       failed.find("pid=") - 4) +
                                     " name=\"\" client=127.0.0.1 status=1 "),
              "");

    kill(s.pid, SIGTERM);
    const std::optional<int> status = s.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    const std::vector<std::string> refusals = [&] {
        std::vector<std::string> out;
        for (const std::string& line : log_lines(log))
            if (line.rfind("warning: refused ", 0) == 0) out.push_back(line);
        return out;
    }();
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "warning: refused reason=full client=127.0.0.1 path=/play",
                            "warning: refused reason=\"another site's page\" client=127.0.0.1 "
                            "path=/play",
                            "warning: refused reason=\"no teacher's key\" client=127.0.0.1 "
                            "path=/teacher/state",
                            "warning: refused reason=\"a wrong teacher's key\" client=127.0.0.1 "
                            "path=/teacher/state",
                        }));
    const std::vector<std::string> lines = log_lines(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "notice: server stopping signal=SIGTERM games=0");
    EXPECT_EQ(lines.back(), "notice: server ended signal=SIGTERM");
    for (const std::string& line : lines) EXPECT_EQ(line.find(s.key), std::string::npos) << line;
    fs::remove(log);
}

}  // namespace
}  // namespace quarn
