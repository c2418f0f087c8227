// The players' side of bench/floods: the floods, and the figures printed beside their goals.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "serve/web_client.hpp"

using namespace quarn::web_client;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Each flood starts a server of its own through start(), loads it from this process over loopback
// and prints what it measured beside a goal. main fills these two strings before the first flood,
// and start() reads them for each server. The stop flags and counters that threads share are
// locals of a flood, so a flood that got as far as starting threads joins them before it prints.
// Goals are only printed: missing one does not change the exit status.
std::string program, folder;

// Port 0 lets the system choose a free port, which the floods then read from the Server's port.
// The caller's options go last, after the ones every flood shares.
Server start(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--serve", "127.0.0.1:0", "--folder", folder};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    args.insert(args.end(), more.begin(), more.end());
    return Server(program, args);
}

// Counts the entries of /proc/PID/fd. The error_code overloads keep a process that has gone from
// throwing: the walk stops and the count so far, perhaps 0, is returned.
std::size_t descriptors_of(pid_t pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator i("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && i != end; i.increment(ec))
        ++n;
    return n;
}

// Skips the 6 characters of "VmRSS:" and lets atol pass the blanks and stop at the unit, so
// "VmRSS:   5120 kB" gives 5120. The result is 0 when the file cannot be read or has no such line.
long rss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Pages sending keys as fast as they can for `seconds`: each game's CPU over that time.
void key_flood(int pages, int seconds) {
    // As many places as pages, so that each page can have a game.
    Server s = start({"--max-players", std::to_string(pages)});
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < pages; ++i) {
        auto p = std::make_unique<Player>();
        beast::error_code ec;
        // Waiting for a first message as well as the handshake means that the page has heard from
        // the server before the flood begins.
        if (!p->open(s.port, s.origin(), ec) || p->next().empty()) {
            std::printf("key flood: page %d could not open: %s\n", i, ec.message().c_str());
            return;
        }
        players.push_back(std::move(p));
    }
    std::this_thread::sleep_for(200ms);
    const std::vector<pid_t> games = games_of(s.pid);
    std::vector<double> before;
    // CPU times are totals since each process began, so these readings are subtracted later. They
    // keep the order of `games`, which the subtraction relies on.
    for (const pid_t g : games) before.push_back(cpu_seconds(g));
    std::atomic<bool> over{false};
    // One element per sender: each thread writes its own only, and the sum is taken after the
    // joins, so the counts need no lock.
    std::vector<unsigned long> sent(static_cast<std::size_t>(pages));
    std::vector<std::thread> senders;
    // Each page reads what its game sends on a thread of its own, so that its game is never
    // held up writing.
    std::vector<std::thread> readers;
    for (int i = 0; i < pages; ++i) {
        Player& p = *players[static_cast<std::size_t>(i)];
        senders.emplace_back([&p, &over, &sent, i] {
            while (!over && p.key(false, 'x')) ++sent[static_cast<std::size_t>(i)];
        });
        readers.emplace_back([&p, &over] {
            // Raw reads beside the library's writes: what comes is only counted out.
            const int fd = beast::get_lowest_layer(p.ws).socket().native_handle();
            char bytes[65536];
            // recv gives 0 once the socket is shut down and a negative value on an error, and
            // either ends the thread. The flag alone could not wake a thread blocked here.
            while (!over && recv(fd, bytes, sizeof bytes, 0) > 0) {
            }
        });
    }
    const auto at = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // The time really slept, which may exceed `seconds`, is the divisor for both the shares and
    // the key rate.
    const double elapsed = std::chrono::duration<double>(Clock::now() - at).count();
    std::vector<double> share;
    // Read while the flood still runs, before the stop. A game going from 0.5 to 0.9 s of CPU over
    // 8 s has a share of 100 * 0.4 / 8 = 5 %.
    for (std::size_t i = 0; i < games.size(); ++i)
        share.push_back(100 * (cpu_seconds(games[i]) - before[i]) / elapsed);
    over = true;
    // Shutting the sockets down releases threads blocked in a read or a write. It has to come
    // before the joins, which could otherwise wait forever.
    for (auto& p : players)
        shutdown(beast::get_lowest_layer(p->ws).socket().native_handle(), SHUT_RDWR);
    for (auto& t : senders) t.join();
    for (auto& t : readers) t.join();

    unsigned long total = 0;
    for (const unsigned long n : sent) total += n;
    std::sort(share.begin(), share.end());
    std::printf(
        "key flood, %d page(s) for %.1f s: %lu keys written (%.0f a second a page); "
        "each game %.1f %% of a core at most (median %.1f %%) (goal: under 10 %%)\n",
        pages, elapsed, total, static_cast<double>(total) / elapsed / pages,
        share.empty() ? 0 : share.back(), share.empty() ? 0 : share[share.size() / 2]);
}

// A page sending pongs as fast as it can: how long until it is closed.
void pong_flood() {
    Server s = start();
    Player p;
    beast::error_code ec;
    if (!p.open(s.port, s.origin(), ec) || p.next().empty()) return;
    const auto at = Clock::now();
    unsigned long sent = 0;
    while (Clock::now() - at < 10s) {
        p.ws.pong({}, ec);
        // `ec` stays set after this break and is clear when the 10 s run out, which is how the
        // report tells a closed connection from one left open.
        if (ec) break;
        ++sent;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - at).count();
    std::printf(
        "pong flood: closed after %lu pongs, %.0f ms (goal: closed within a few "
        "seconds)%s\n",
        sent, ms, ec ? "" : " NOT CLOSED within 10 s");
}

// With the places full, waves of upgrades that never read and connections that never send a
// request, from four addresses, for `seconds`; meanwhile the projector and the teacher poll.
void upgrade_flood(int seconds) {
    // The ten players below take all ten places, so the flood meets a full server.
    Server s = start({"--max-players", "10"});
    std::vector<std::unique_ptr<Player>> playing;
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_unique<Player>();
        beast::error_code ec;
        if (!p->open(s.port, s.origin(), ec) || p->next().empty()) return;
        playing.push_back(std::move(p));
    }
    const std::string upgrade = "GET /play HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) +
                                "\r\nOrigin: " + s.origin() +
                                "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    std::atomic<bool> over{false};
    std::atomic<unsigned long> made{0};
    std::vector<std::thread> flooders;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        flooders.emplace_back([&, from] {
            std::vector<int> held;
            while (!over) {
                // 100 upgrades and 100 idle connections a wave, the oldest let go past 1500.
                for (int i = 0; i < 100 && !over; ++i) {
                    const int u = raw_connection(s.port, from, 1024);
                    // Only connections that were made are held and counted, so a refused one does
                    // not raise the printed total.
                    if (u >= 0) {
                        [[maybe_unused]] ssize_t n =
                            send(u, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
                        held.push_back(u);
                        ++made;
                    }
                    const int idle = raw_connection(s.port, from, 0);
                    if (idle >= 0) {
                        held.push_back(idle);
                        ++made;
                    }
                }
                // With every connection made, a wave adds 200: the eighth brings 1600 and closes
                // the 100 oldest, and later waves close 200 each. This bounds the descriptors each
                // of the four threads holds between waves.
                while (held.size() > 1500) {
                    close(held.front());
                    held.erase(held.begin());
                }
            }
            for (const int fd : held) close(fd);
        });
    std::vector<double> scores_ms, state_ms;
    std::size_t most_fds = 0;
    long most_rss = 0;
    int failed = 0;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        // Each target is paired with the list its times go to, so both are polled in turn by the
        // same code.
        for (auto [target, into] :
             {std::pair{"/scores.json", &scores_ms}, std::pair{"/teacher/state", &state_ms}}) {
            const auto at = Clock::now();
            try {
                const Reply r = request(s.port, target, http::verb::get, {{"X-Quarn-Key", s.key}});
                if (r.status != 200) ++failed;
            } catch (const std::exception&) {
                ++failed;
            }
            // Failed requests are timed too, so a slow failure shows in the maximum as well as in
            // the failure count.
            into->push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        }
        // Sampled once a round, so the peaks are the highest values seen at these moments.
        most_fds = std::max(most_fds, descriptors_of(s.pid));
        most_rss = std::max(most_rss, rss_kb(s.pid));
        std::this_thread::sleep_for(100ms);
    }
    // A place let go during the flood is a new player's.
    const std::vector<pid_t> before = games_of(s.pid);
    playing.front()->drop();
    const auto let_go = Clock::now();
    // Stays -1 unless a check in the loop below finds fewer games than there were before the drop.
    double ended_ms = -1;
    bool joined = false;
    std::string last;
    // The flooders are still running here, so the new player competes with them for the freed
    // place. Each try uses a fresh Player, destroyed before the next one.
    while (!joined && Clock::now() - let_go < 20s) {
        Player p;
        beast::error_code ec;
        if (!p.open(s.port, s.origin(), ec)) {
            last = "the upgrade failed: " + ec.message();
        } else {
            last = p.next();
            // An upgrade that succeeds is not yet a place: only a first message with this
            // beginning counts as joined. Any other is kept in `last` for the report.
            joined = last.rfind(R"({"t":"s")", 0) == 0;
        }
        if (ended_ms < 0 && games_of(s.pid).size() < before.size())
            ended_ms = std::chrono::duration<double, std::milli>(Clock::now() - let_go).count();
        if (!joined) std::this_thread::sleep_for(100ms);
    }
    // Taken before the flooders are stopped, so that closing their held connections is not
    // counted.
    const double join_ms = std::chrono::duration<double, std::milli>(Clock::now() - let_go).count();
    over = true;
    for (auto& t : flooders) t.join();
    // Sorts the caller's vector in place and gives its middle and last values, or zeros when
    // empty. With an even count the middle is the upper one: of 4 values, the third.
    const auto stat = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return std::pair{v.empty() ? 0 : v[v.size() / 2], v.empty() ? 0 : v.back()};
    };
    const auto [s50, smax] = stat(scores_ms);
    const auto [t50, tmax] = stat(state_ms);
    std::printf(
        "upgrade flood, places full, %lu connections from 4 addresses in %d s:\n"
        "  /scores.json p50 %.1f ms, max %.1f ms; /teacher/state p50 %.1f ms, max %.1f ms "
        "(goal: max under 1000 ms); %d failed (goal: 0)\n"
        "  the server held at most %zu descriptors and %ld KB (goal: within its caps)\n"
        "  a place let go (its game gone after %.0f ms) was a new player's: %s after %.0f ms%s%s\n",
        made.load(), seconds, s50, smax, t50, tmax, failed, most_fds, most_rss, ended_ms,
        joined ? "yes" : "NO", join_ms, joined ? "" : "; last: ", joined ? "" : last.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: floods PROGRAM FOLDER [keys|pongs|upgrades]\n");
        return 2;
    }
    program = argv[1];
    folder = argv[2];
    // The server closes connections that the floods are still writing to. Ignoring the signal
    // turns such a write into an error the loops can see, where the default would end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A third argument runs one flood only: keys, pongs or upgrades.
    const std::string only = argc > 3 ? argv[3] : "";
    if (only.empty() || only == "keys") {
        // One page alone, then nine at once, each run on a new server, to compare a game's share
        // by itself and in company.
        key_flood(1, 8);
        key_flood(9, 8);
    }
    if (only.empty() || only == "pongs") pong_flood();
    if (only.empty() || only == "upgrades") upgrade_flood(10);
}
