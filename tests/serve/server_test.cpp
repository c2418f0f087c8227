// The server as a player's browser meets it: the real program, over loopback.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "serve/web_client.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;

// A playing folder of the supplied files that the games can write, whoever they run as.
struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/quarn-serve-XXXXXX";
        path = mkdtemp(name);
        for (const char* file : {"Quarn.Dat", "QDNUM.DAT", "TOP.DAT"})
            fs::copy_file(fs::path(QUARN_SOURCE_DIR) / "data" / file, path / file);
        fs::permissions(path, fs::perms::all);
        for (const auto& e : fs::directory_iterator(path))
            fs::permissions(e.path(), fs::perms::all);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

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
    const std::vector<pid_t> games = children_of(s.server.pid);
    EXPECT_EQ(games.size(), 1u);
    return games.empty() ? -1 : games.back();
}

TEST(Server, SaysWhereToPlayAndServesOnlyItsOwnPaths) {
    Serving s;
    EXPECT_EQ(s.server.line, "Open http://127.0.0.1:" + std::to_string(s.port()) + "/ to play");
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
    EXPECT_TRUE(children_of(s.server.pid).empty());
}

TEST(Server, RefusesAWebSocketFromAnotherOrigin) {
    Serving s;
    for (const std::string& origin :
         {std::string("http://evil.example"), std::string(""), std::string("null"),
          "https://127.0.0.1:" + std::to_string(s.port()), std::string("http://127.0.0.1"),
          s.server.origin() + ".evil.example"}) {
        Player p;
        beast::error_code ec;
        EXPECT_FALSE(p.open(s.port(), origin, ec)) << origin;
    }
    EXPECT_TRUE(children_of(s.server.pid).empty());
    Player own;
    beast::error_code ec;
    EXPECT_TRUE(own.open(s.port(), s.server.origin(), ec)) << ec.message();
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

TEST(Server, OnePlayerOverTheLimitIsToldTheGameIsFull) {
    Serving s({"--max-players", "1"});
    Player first;
    const pid_t game = start_playing(s, first);
    Player second;
    beast::error_code ec;
    ASSERT_TRUE(second.open(s.port(), s.server.origin(), ec)) << ec.message();
    EXPECT_EQ(second.next(), R"({"t":"full"})");
    EXPECT_EQ(second.next(), "");
    EXPECT_EQ(children_of(s.server.pid), std::vector<pid_t>{game});
    // Once the first has gone, the next one plays.
    first.drop();
    ASSERT_TRUE(gone_within(game, 2s));
    Player third;
    start_playing(s, third);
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
    EXPECT_TRUE(children_of(s.server.pid).empty());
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
        for (const pid_t pid : children_of(s.server.pid))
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

TEST(Server, RefusesToRunGamesAsRootWithoutAUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root is refused";
    Folder f;
    Server s(QUARN_PROGRAM, {"--serve", "127.0.0.1:0", "--folder", f.path.string()});
    const std::optional<int> status = s.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(s.line, "");
}

}  // namespace
}  // namespace quarn
