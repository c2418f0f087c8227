// Many players at once on loopback against the real server, each playing a whole one-player
// game at a quick typist's pace: the key-to-screen round trip, the server's CPU and memory per
// waiting player, the bytes of a countdown tick, and the page's load to the title.
// Usage: serve PROGRAM FOLDER [PLAYERS]
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>

#include "serve/web_client.hpp"

namespace {

using namespace quarn::web_client;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::map<std::string, std::string> load_bank(const std::string& file) {
    std::map<std::string, std::string> bank;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find('"'), b = line.find('"', a + 1);
        const std::size_t c = line.find('"', b + 1), d = line.find('"', c + 1);
        if (d != std::string::npos)
            bank[line.substr(a + 1, b - a - 1)] = line.substr(c + 1, d - c - 1);
    }
    return bank;
}

std::string trim(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The processes' time on a CPU so far, in ns.
long long cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

long long pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atoll(line.c_str() + 4);
    return 0;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Shared {
    int port;
    std::string origin;
    const std::map<std::string, std::string>* bank;
    std::mutex lock;
    std::vector<double> round_trips_ms;
    std::atomic<long long> tick_bytes{0}, ticks{0};
    std::atomic<bool> counting{false};
    std::atomic<int> finished{0}, failed{0};
};

struct Game {
    Player p;
    PageText text;
    Shared& sh;
    explicit Game(Shared& s) : sh(s) {}

    // Reads until the text stands at row, col; false if the connection ends first.
    bool wait_for(int r, int c, const std::string& want) {
        while (!text.shows(r, c, want)) {
            const std::string m = p.next();
            if (m.empty()) return false;
            text.apply(m);
        }
        return true;
    }
    // One typed key and the time until the screen shows it: a cell that becomes that letter.
    bool type(char ch) {
        const PageText before = text;
        const auto shown = [&] {
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 40; ++c) {
                    const char now = text.rows[r][c];
                    if (now != before.rows[r][c] &&
                        std::toupper(static_cast<unsigned char>(now)) ==
                            std::toupper(static_cast<unsigned char>(ch)))
                        return true;
                }
            return false;
        };
        const auto start = Clock::now();
        p.key(false, static_cast<unsigned char>(ch));
        while (!shown()) {
            const std::string m = p.next();
            if (m.empty()) return false;
            text.apply(m);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard<std::mutex> g(sh.lock);
        sh.round_trips_ms.push_back(ms);
        return true;
    }

    bool play(std::barrier<>& waiting, std::barrier<>& measured) {
        beast::error_code ec;
        if (!p.open(sh.port, sh.origin, ec)) return false;
        if (!wait_for(21, 9, "PRESS ANY KEY TO CONTINUE")) return false;
        p.key(false, 'x');
        if (!wait_for(23, 9, " PRESS ANY KEY TO CONTINUE ")) return false;
        p.key(false, 'x');
        if (!wait_for(10, 8, "HOW MANY PLAYERS, 1 OR 2 ?")) return false;
        p.key(false, '1');
        if (!wait_for(12, 15, "BIBLE READY ?")) return false;
        p.key(false, 'x');
        for (int drill = 1; drill <= 10; ++drill) {
            if (!wait_for(16, 8, "PLEASE ENTER THE FIRST WORD")) return false;
            if (drill == 1) {
                // Every player waits in the first drill's countdown while it is measured.
                waiting.arrive_and_wait();
                const auto until = Clock::now() + 5s;
                while (Clock::now() < until) {
                    const std::string m = p.next();
                    if (m.empty()) return false;
                    if (sh.counting) {
                        sh.tick_bytes += static_cast<long long>(m.size()) + 2;
                        ++sh.ticks;
                    }
                    text.apply(m);
                }
                measured.arrive_and_wait();
            }
            const auto word = sh.bank->find(trim(text.at(6, 12, 20)));
            if (word == sh.bank->end()) return false;
            for (const char ch : word->second) {
                // A quick typist's pace: the players type as people do, not all at once.
                thread_local std::minstd_rand pace(static_cast<unsigned>(
                    std::hash<std::thread::id>{}(std::this_thread::get_id())));
                std::this_thread::sleep_for(std::chrono::milliseconds(80 + pace() % 80));
                if (!type(ch)) return false;
            }
            p.key(false, 13);
            if (!wait_for(18, 11, "YOU SCORED")) return false;
            if (drill < 10) {
                if (!wait_for(21, 10, "press  C  for next drill")) return false;
                p.key(false, 'c');
            }
        }
        if (!wait_for(20, 11, " QUARN DRILL IS OVER ")) return false;
        p.key(false, 'x');
        return wait_for(8, 8, "YOUR SCORE IS");
    }
};

// The page's files and the first screen that shows the whole title, over a fresh connection.
double load_to_title_ms(Shared& sh) {
    const auto start = Clock::now();
    for (const char* path : {"/", "/quarn.js", "/quarn.css", "/vga.ttf"}) request(sh.port, path);
    Game g(sh);
    beast::error_code ec;
    if (!g.p.open(sh.port, sh.origin, ec) || !g.wait_for(21, 9, "PRESS ANY KEY TO CONTINUE"))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: serve PROGRAM FOLDER [PLAYERS]\n";
        return 2;
    }
    const int players = argc > 3 ? std::atoi(argv[3]) : 100;
    const std::map<std::string, std::string> bank = load_bank(std::string(argv[2]) + "/Quarn.Dat");
    std::vector<std::string> args = {"--serve", "127.0.0.1:0",   "--folder",
                                     argv[2],   "--max-players", std::to_string(players + 10)};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    Server server(argv[1], args);
    if (server.port == 0) {
        std::cerr << "serve: the server did not start\n";
        return 1;
    }
    Shared sh{server.port, server.origin(), &bank, {}, {}, {}, {}, {}, {}, {}};

    std::vector<double> loads;
    for (int i = 0; i < 20; ++i) loads.push_back(load_to_title_ms(sh));

    long long cpu_before = 0, cpu_after = 0, pss_total = 0;
    std::size_t games = 0;
    std::barrier waiting(players + 1), measured(players + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i)
        threads.emplace_back([&] {
            Game g(sh);
            if (g.play(waiting, measured))
                ++sh.finished;
            else
                ++sh.failed;
        });
    // Every player in the countdown of its first drill: 5 s of waiting players measured.
    waiting.arrive_and_wait();
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> all = children_of(server.pid);
    games = all.size();
    all.push_back(server.pid);
    for (const pid_t pid : all) cpu_before += cpu_ns(pid);
    sh.counting = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(4s);
    sh.counting = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const pid_t pid : all) cpu_after += cpu_ns(pid);
    for (const pid_t pid : children_of(server.pid)) pss_total += pss_kb(pid);
    measured.arrive_and_wait();
    for (std::thread& t : threads) t.join();

    const double cpu_percent = 100.0 * static_cast<double>(cpu_after - cpu_before) / 1e9 / seconds /
                               static_cast<double>(players);
    std::printf("players: %d at once, %d whole games finished, %d failed\n", players,
                sh.finished.load(), sh.failed.load());
    std::printf("key to screen: p50 %.2f ms, p99 %.2f ms over %zu keys (goal p99 < 5 ms)\n",
                percentile(sh.round_trips_ms, 0.5), percentile(sh.round_trips_ms, 0.99),
                sh.round_trips_ms.size());
    std::printf("server CPU per waiting player: %.4f %% of a core (goal < 0.05 %%)\n", cpu_percent);
    std::printf("PSS per player: %.0f KB over %zu games (goal < 1024 KB)\n",
                games ? static_cast<double>(pss_total) / static_cast<double>(games) : 0.0, games);
    std::printf(
        "bytes per countdown tick on the wire: %.1f (goal < 64)\n",
        sh.ticks ? static_cast<double>(sh.tick_bytes) / static_cast<double>(sh.ticks) : 0.0);
    std::printf(
        "page load to title (HTTP files + WebSocket + title screen): p50 %.2f ms, "
        "max %.2f ms (goal < 300 ms)\n",
        percentile(loads, 0.5), *std::max_element(loads.begin(), loads.end()));
    return sh.failed == 0 ? 0 : 1;
}
