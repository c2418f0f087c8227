// The server as strangers on the network meet it: floods, other sites' names, guessed keys.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "serve/web_client.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace web_client;
using namespace std::chrono_literals;

struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/quarn-strangers-XXXXXX";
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

}  // namespace
}  // namespace quarn
