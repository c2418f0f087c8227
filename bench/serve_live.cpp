// A live drill for many pages at once on loopback against the real server: every page joins
// and waits at the title, the teacher starts a live drill, and every page answers each drill
// right at a quick typist's pace. Measured: the start skew (how long after the first page each
// page showed the drill's reference), the key-to-screen round trip during the drills, the CPU
// of the server and its games per player over the live drill, and memory per game as PSS.
// With a store's URI and a number of servers: that many servers sharing the class (--store),
// the pages spread over them, the drill started on the first server's teacher's page; the
// start skew then counts every server's pages, and the skew between the servers' first pages
// is shown apart.
// Usage: serve_live PROGRAM FOLDER [PLAYERS] [DRILLS] [STORE_URI SERVERS]
#include <atomic>
#include <barrier>
#include <iostream>
#include <mutex>
#include <random>

#include "serve_common.hpp"

namespace {

using namespace quarn::bench;

struct Shared {
    std::vector<int> ports;
    std::vector<std::string> origins;
    int drills = 3;
    const std::map<std::string, std::string>* bank = nullptr;
    std::mutex lock;
    std::vector<double> round_trips_ms;
    std::vector<std::vector<Clock::time_point>> shown;  // [drill][page]
    std::atomic<int> finished{0}, failed{0};
};

struct Page : BenchPage {
    Shared& sh;
    explicit Page(Shared& s) : sh(s) {}

    bool type(char ch) {
        const std::optional<double> ms = BenchPage::type(ch);
        if (!ms) return false;
        std::lock_guard<std::mutex> g(sh.lock);
        sh.round_trips_ms.push_back(*ms);
        return true;
    }

    bool play(int number, std::barrier<>& ready) {
        bool arrived = false;
        const auto fail = [&] {
            if (!arrived) ready.arrive_and_drop();
            return false;
        };
        char tag[16];
        std::snprintf(tag, sizeof tag, "%03d", number);
        beast::error_code ec;
        const std::size_t at = static_cast<std::size_t>(number - 1) % sh.ports.size();
        if (!p.open(sh.ports[at], sh.origins[at], ec, std::string("/play?name=Pupil%20") + tag))
            return fail();
        // Between drills nothing comes for the results' few seconds.
        limit = 30s;
        if (!wait_for(21, 9, "PRESS ANY KEY TO CONTINUE")) return fail();
        arrived = true;
        ready.arrive_and_wait();
        for (int drill = 1; drill <= sh.drills; ++drill) {
            const std::string title = "DRILL # " + std::to_string(drill) + " ";
            while (!(text.shows(2, 17, title) && !trimmed(text.at(6, 12, 20)).empty()))
                if (!next()) return false;
            {
                std::lock_guard<std::mutex> g(sh.lock);
                sh.shown[static_cast<std::size_t>(drill - 1)]
                        [static_cast<std::size_t>(number - 1)] = Clock::now();
            }
            const auto word = sh.bank->find(trimmed(text.at(6, 12, 20)));
            if (word == sh.bank->end()) return false;
            thread_local std::minstd_rand pace(static_cast<unsigned>(number));
            // Each page starts looking up the verse at a moment of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(500 + pace() % 2000));
            for (const char ch : word->second) {
                std::this_thread::sleep_for(std::chrono::milliseconds(80 + pace() % 80));
                if (!type(ch)) return false;
            }
            p.key(false, 13);
            if (!wait_for(16, 18, "CORRECT")) return false;
        }
        return wait_for(2, 11, " LIVE DRILL IS OVER ");
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: serve_live PROGRAM FOLDER [PLAYERS] [DRILLS]\n";
        return 2;
    }
    const int players = argc > 3 ? std::atoi(argv[3]) : 300;
    Shared sh;
    sh.drills = argc > 4 ? std::atoi(argv[4]) : 3;
    const std::map<std::string, std::string> bank = load_bank(std::string(argv[2]) + "/Quarn.Dat");
    const std::string store = argc > 5 ? argv[5] : "";
    const int servers_n = store.empty() ? 1 : std::max(1, argc > 6 ? std::atoi(argv[6]) : 3);
    std::vector<std::unique_ptr<Server>> servers;
    for (int i = 0; i < servers_n; ++i) {
        std::vector<std::string> args = class_server_args(argv[2], players);
        if (!store.empty()) args.insert(args.end(), {"--store", store, "--quiet"});
        servers.push_back(std::make_unique<Server>(argv[1], args));
        if (servers.back()->port == 0) {
            std::cerr << "serve_live: server " << i + 1 << " did not start\n";
            return 1;
        }
        sh.ports.push_back(servers.back()->port);
        sh.origins.push_back(servers.back()->origin());
    }
    Server& server = *servers.front();
    sh.bank = &bank;
    sh.shown.assign(static_cast<std::size_t>(sh.drills),
                    std::vector<Clock::time_point>(static_cast<std::size_t>(players)));

    std::barrier ready(players + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] {
            Page page(sh);
            if (page.play(i + 1, ready))
                ++sh.finished;
            else
                ++sh.failed;
        });
    ready.arrive_and_wait();
    std::this_thread::sleep_for(1s);  // every game's status "title" is in
    std::vector<pid_t> all;
    for (const auto& one : servers) {
        const std::vector<pid_t> its = games_of(one->pid);
        all.insert(all.end(), its.begin(), its.end());
    }
    const std::size_t games = all.size();
    for (const auto& one : servers) all.push_back(one->pid);
    // A game that ends before the last reading takes its CPU out of /proc with it (the
    // system reaps the games, so nobody's children's time holds it either): each process's
    // CPU is read every 100 ms while the drill runs, and its last reading counts.
    long long cpu_before = 0, pss_total = 0;
    std::vector<long long> last_cpu(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) cpu_before += last_cpu[i] = cpu_ns(all[i]);
    std::atomic<bool> drill_over{false};
    std::thread sampler([&] {
        while (!drill_over) {
            for (std::size_t i = 0; i < all.size(); ++i)
                last_cpu[i] = std::max(last_cpu[i], cpu_ns(all[i]));
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto start = Clock::now();
    const Reply started = request(server.port, "/teacher/live/start", http::verb::post,
                                  {{"X-Quarn-Key", server.key}, {"Origin", server.origin()}},
                                  "drills=" + std::to_string(sh.drills));
    if (started.status != 200) {
        std::cerr << "serve_live: the live drill did not start: " << started.body << '\n';
        drill_over = true;
        sampler.join();
        return 1;
    }
    std::this_thread::sleep_for(2s);
    for (const auto& one : servers)
        for (const pid_t pid : games_of(one->pid)) pss_total += pss_kb(pid);
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    drill_over = true;
    sampler.join();
    long long cpu_after = 0;
    for (std::size_t i = 0; i < all.size(); ++i) cpu_after += std::max(last_cpu[i], cpu_ns(all[i]));

    std::vector<double> skews;
    double worst = 0, between = 0;
    for (const auto& drill : sh.shown) {
        // Each server's first page against the first page of all.
        std::vector<Clock::time_point> firsts(sh.ports.size());
        for (std::size_t i = 0; i < drill.size(); ++i) {
            Clock::time_point& f = firsts[i % sh.ports.size()];
            if (drill[i] != Clock::time_point{} && (f == Clock::time_point{} || drill[i] < f))
                f = drill[i];
        }
        Clock::time_point earliest{};
        for (const auto& f : firsts)
            if (f != Clock::time_point{} && (earliest == Clock::time_point{} || f < earliest))
                earliest = f;
        for (const auto& f : firsts)
            if (f != Clock::time_point{})
                between = std::max(between,
                                   std::chrono::duration<double, std::milli>(f - earliest).count());
        std::vector<Clock::time_point> seen;
        for (const auto& t : drill)
            if (t != Clock::time_point{}) seen.push_back(t);
        if (seen.empty()) continue;
        const auto first = *std::min_element(seen.begin(), seen.end());
        for (const auto& t : seen) {
            const double ms = std::chrono::duration<double, std::milli>(t - first).count();
            skews.push_back(ms);
            worst = std::max(worst, ms);
        }
    }
    std::printf("pages: %d in a live drill of %d drills on %d server%s, %d finished, %d failed\n",
                players, sh.drills, servers_n, servers_n == 1 ? "" : "s", sh.finished.load(),
                sh.failed.load());
    if (servers_n > 1)
        std::printf(
            "cross-server start skew (each server's first page after the first of all): max "
            "%.2f ms (goal: within 100 ms)\n",
            between);
    std::printf(
        "start skew (each page's reference after the first page's, as the pages' side reads "
        "it): p50 %.2f ms, p99 %.2f ms, max %.2f ms (goal: all within 100 ms)\n",
        percentile(skews, 0.5), percentile(skews, 0.99), worst);
    std::printf(
        "key to screen in the drills: p50 %.2f ms, p99 %.2f ms over %zu keys "
        "(goal p99 < 2 ms at 300 pages)\n",
        percentile(sh.round_trips_ms, 0.5), percentile(sh.round_trips_ms, 0.99),
        sh.round_trips_ms.size());
    std::printf(
        "CPU of the server and its games per player over the live drill (%.1f s): "
        "%.4f %% of a core\n",
        seconds,
        100.0 * static_cast<double>(cpu_after - cpu_before) / 1e9 / seconds /
            static_cast<double>(players));
    std::printf("PSS per game: %.0f KB over %zu games (goal < 1024 KB)\n",
                games ? static_cast<double>(pss_total) / static_cast<double>(games) : 0.0, games);
    return sh.failed == 0 && worst <= 100 ? 0 : 1;
}
