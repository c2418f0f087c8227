// The server as strangers on the network meet it: floods, other sites' names, guessed keys.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "serve/class_folder.hpp"
#include "serve/web_client.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

using Folder = ClassFolder;

std::vector<std::string> arguments(const Folder& f, std::vector<std::string> more) {
    std::vector<std::string> args = {"--serve", "127.0.0.1:0", "--folder", f.path.string()};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Serving {
    Folder folder;
    Server server;
    explicit Serving(std::vector<std::string> more = {})
        : server(QUARN_PROGRAM, arguments(folder, std::move(more))) {}
    int port() const { return server.port; }
};

// Reads until the server ends the connection: true, or false when it was still open after
// `limit` and the test cut it.
bool closed_by_server_within(Player& p, std::chrono::milliseconds limit) {
    std::mutex m;
    std::condition_variable done;
    bool over = false, cut = false;
    const int fd = beast::get_lowest_layer(p.ws).socket().native_handle();
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!done.wait_for(lock, limit, [&] { return over; })) {
            cut = true;
            shutdown(fd, SHUT_RDWR);
        }
    });
    for (beast::error_code ec; !ec;) {
        p.buffer.clear();
        p.ws.read(p.buffer, ec);
    }
    {
        std::lock_guard lock(m);
        over = true;
    }
    done.notify_one();
    watchdog.join();
    return !cut;
}

TEST(Strangers, APageFloodingPingsOrPongsIsClosed) {
    Serving s;
    for (const bool pings : {true, false}) {
        SCOPED_TRACE(pings ? "pings" : "pongs");
        Player p;
        beast::error_code ec;
        ASSERT_TRUE(p.open(s.port(), s.server.origin(), ec)) << ec.message();
        ASSERT_NE(p.next(), "");
        for (int i = 0; i < 200 && !ec; ++i) {
            if (pings)
                p.ws.ping({}, ec);
            else
                p.ws.pong({}, ec);
        }
        EXPECT_TRUE(closed_by_server_within(p, 3s));
    }
}

// A page sending as fast as it can, while it reads all its game sends: keys (past the rate
// they are left in the network, not read), or frames that carry nothing (a message begun and
// continued by empty pieces for ever, which the WebSocket layer reads without a message ever
// ending). Either costs its game no more than a fast typist's keys, and the game plays on.
// Without the caps such a game took a whole core; the bound is far from both, so that a
// loaded machine cannot fail it.
TEST(Strangers, AFloodOfKeysOrEmptyFramesCostsItsGameLittleAndItPlaysOn) {
    // A client's frame that carries nothing: not the last of its message, masked by zeros.
    const std::string empty_text("\x01\x80\0\0\0\0", 6), empty_more("\x00\x80\0\0\0\0", 6);
    std::string empties;
    for (int i = 0; i < 1000; ++i) empties += empty_more;
    for (const bool keys : {true, false}) {
        SCOPED_TRACE(keys ? "keys" : "empty frames");
        Serving s;
        Player p;
        beast::error_code ec;
        ASSERT_TRUE(p.open(s.port(), s.server.origin(), ec)) << ec.message();
        ASSERT_NE(p.next(), "");
        const std::vector<pid_t> games = games_of(s.server.pid);
        ASSERT_EQ(games.size(), 1U);
        const int fd = beast::get_lowest_layer(p.ws).socket().native_handle();
        std::atomic<bool> over{false};
        // Every byte written, waiting while the network is full (the socket does not block),
        // until the flood is over.
        const auto raw = [fd, &over](const std::string& bytes) {
            std::string_view rest = bytes;
            while (!rest.empty()) {
                const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
                if (n > 0) {
                    rest.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return false;
                if (over) return false;
                pollfd out{fd, POLLOUT, 0};
                poll(&out, 1, 50);
            }
            return true;
        };
        if (!keys) {
            ASSERT_TRUE(raw(empty_text));
        }
        const double before = cpu_seconds(games[0]);
        std::atomic<unsigned long> sent{0};
        std::thread sender([&] {
            if (keys) {
                while (!over && p.key(false, 'x')) ++sent;
            } else {
                while (!over && raw(empties)) sent += 1000;
            }
        });
        // Raw reads beside the library's writes: what the game sends is only counted out.
        std::thread reader([&] {
            char bytes[65536];
            while (!over && recv(fd, bytes, sizeof bytes, 0) > 0) {
            }
        });
        const auto at = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(2s);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
        const double used = cpu_seconds(games[0]) - before;
        const bool alive = kill(games[0], 0) == 0;
        over = true;
        shutdown(fd, SHUT_RDWR);
        sender.join();
        reader.join();
        std::printf("%s: %lu sent in %.1f s; the game used %.2f s of CPU\n",
                    keys ? "keys" : "empty frames", sent.load(), elapsed, used);
        EXPECT_GT(sent.load(), 1000UL) << "the flood itself was too slow to show anything";
        EXPECT_LT(used, 0.25 * elapsed);
        EXPECT_TRUE(alive);
    }
}

// Sends `bytes` and reads what comes back until the server closes (or 5 s pass), or, unless
// `whole`, until the end of the answer's header.
std::string exchange(int port, const std::string& bytes, bool whole = true) {
    const int fd = raw_connection(port);
    if (fd < 0) return "";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        got.append(buffer, static_cast<std::size_t>(n));
        if (!whole && got.find("\r\n\r\n") != std::string::npos) break;
    }
    close(fd);
    return got;
}

std::size_t descriptors_of(pid_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator i("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && i != end;
         i.increment(ec))
        ++n;
    return n;
}

std::string upgrade_request(const std::string& host, const std::string& origin) {
    return "GET /play HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin +
           "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(Strangers, AnotherSitesNameGetsNothingAndNoGameStarts) {
    Serving s;
    const std::string port = std::to_string(s.port());
    const std::string evil = "evil.example:" + port;
    const std::string answer = exchange(s.port(), upgrade_request(evil, "http://" + evil));
    EXPECT_EQ(answer.rfind("HTTP/1.1 421 ", 0), 0U) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    const std::string page = exchange(s.port(), "GET / HTTP/1.1\r\nHost: " + evil + "\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.1 421 ", 0), 0U) << page;
    EXPECT_TRUE(games_of(s.server.pid).empty());
    // Its own names still play: the address, and localhost.
    const std::string own =
        exchange(s.port(), upgrade_request("localhost:" + port, "http://localhost:" + port), false);
    EXPECT_EQ(own.rfind("HTTP/1.1 101 ", 0), 0U) << own;
}

TEST(Strangers, BadOrTooLargeRequestsAreAnsweredAndClosed) {
    Serving s;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
    const struct {
        const char* why;
        std::string request;
        const char* status;
    } cases[] = {
        {"8.3 KB of cookies",
         "GET / HTTP/1.1\r\n" + host + "Cookie: c=" + std::string(8500, 'x') + "\r\n\r\n", "431"},
        {"a long address", "GET /?" + std::string(9000, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
         "414"},
        {"a large body",
         "POST /teacher/remove HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n" +
             std::string(5000, 'b'),
         "413"},
        {"not HTTP", "HELLO THERE\r\n\r\n", "400"},
        {"a broken header", "GET / HTTP/1.1\r\n" + host + "No colon here\r\n\r\n", "400"},
        {"chunked and a length",
         "POST / HTTP/1.1\r\n" + host +
             "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
         "400"},
        {"an unknown coding and a length",
         "POST / HTTP/1.1\r\n" + host +
             "Transfer-Encoding: xchunked\r\nContent-Length: 5\r\n\r\nhello",
         "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string answer = exchange(s.port(), c.request);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    }
    // Every page with a strict policy: no inline script, nothing from elsewhere.
    for (const char* path : {"/", "/scores", "/teacher", "/nothing", "/scores.json"}) {
        SCOPED_TRACE(path);
        const Reply r = request(s.port(), path);
        EXPECT_EQ(r.headers["X-Content-Type-Options"], "nosniff");
        const std::string policy(r.headers["Content-Security-Policy"]);
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    }
}

// A flood of upgrades that never read, with the places full, and of connections that never
// send a request, from four addresses: the projector, a request of the teacher's and a new
// player within the places are still answered, and the server's descriptors stay few.
TEST(Strangers, AFloodPastTheCapsKeepsTheProjectorTheTeacherAndAPlayerIn) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_GE(files.rlim_cur, 2000U) << "too few descriptors for the test";
    Serving s({"--max-players", "2"});
    Player first, second;
    beast::error_code ec;
    ASSERT_TRUE(first.open(s.port(), s.server.origin(), ec)) << ec.message();
    ASSERT_NE(first.next(), "");
    ASSERT_TRUE(second.open(s.port(), s.server.origin(), ec)) << ec.message();
    ASSERT_NE(second.next(), "");

    const std::string upgrade =
        upgrade_request("127.0.0.1:" + std::to_string(s.port()), s.server.origin());
    std::vector<int> flood;
    const char* from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    const auto flooded_at = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {
        const int fd = raw_connection(s.port(), from[i % 4], 1024);
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(upgrade.size()));
        flood.push_back(fd);
    }
    for (int i = 0; i < 1200; ++i) {
        const int fd = raw_connection(s.port(), from[i % 4]);
        ASSERT_GE(fd, 0) << i;
        flood.push_back(fd);
    }
    const double flood_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flooded_at)
            .count();

    const auto timed = [&](const std::string& target, const Headers& headers = {}) {
        const auto at = std::chrono::steady_clock::now();
        const Reply r = request(s.port(), target, http::verb::get, headers);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at)
                .count();
        return std::pair{r.status, ms};
    };
    const auto [scores, scores_ms] = timed("/scores.json");
    const auto [state, state_ms] = timed("/teacher/state", {{"X-Quarn-Key", s.server.key}});
    EXPECT_EQ(scores, 200);
    EXPECT_EQ(state, 200);
    const std::size_t server_fds = descriptors_of(s.server.pid);
    // The places are full: an upgrade is refused at once with the "full" message.
    Player third;
    ASSERT_TRUE(third.open(s.port(), s.server.origin(), ec)) << ec.message();
    EXPECT_EQ(third.next(), R"({"t":"full"})");
    // A place let go is a new player's, flood or not.
    const std::vector<pid_t> games = games_of(s.server.pid);
    first.drop();
    for (const pid_t game : games) gone_within(game, 200ms);
    Player fourth;
    for (int tries = 0; tries < 20; ++tries) {
        Player attempt;
        ASSERT_TRUE(attempt.open(s.port(), s.server.origin(), ec)) << ec.message();
        const std::string firstly = attempt.next();
        if (firstly.rfind(R"({"t":"s")", 0) == 0) break;
        ASSERT_EQ(firstly, R"({"t":"full"})");
        ASSERT_LT(tries, 19) << "no place came free";
        std::this_thread::sleep_for(100ms);
    }
    std::printf(
        "flood of %zu connections from 4 addresses in %.0f ms: /scores.json %.1f ms, "
        "/teacher/state %.1f ms, the server holds %zu descriptors\n",
        flood.size(), flood_ms, scores_ms, state_ms, server_fds);
    EXPECT_LT(server_fds, 400U);
    for (const int fd : flood) close(fd);
}

TEST(Strangers, AGameThatCannotStartTellsItsPageTheGameIsFull) {
    Folder f;
    std::vector<std::string> args = {"--nproc=1", QUARN_PROGRAM};
    for (const std::string& a : arguments(f, {})) args.push_back(a);
    Server s("/usr/bin/prlimit", args);
    ASSERT_GT(s.port, 0) << s.line;
    Player p;
    beast::error_code ec;
    ASSERT_TRUE(p.open(s.port, s.origin(), ec)) << ec.message();
    EXPECT_EQ(p.next(), R"({"t":"full"})");
    EXPECT_EQ(request(s.port, "/scores.json").status, 200);
}

}  // namespace
}  // namespace quarn
