// One class on several servers sharing one PostgreSQL (--store), each server with its share of
// the players, all joining at once and each playing a whole one-player game at a quick typist's
// pace: how fast the store hands out run counters (claims per second while the whole class
// joins), the key-to-screen round trip, memory per player (the games, the servers and
// PostgreSQL's), and the class's end: every game holds its last key until all are there, then
// all end together, and the time until each game's end-of-game writes are done and its screen
// moves on. Then the store is read back with --export: one RESULTS.CSV record per game, the
// counter grown by one per game, every game its own verses.
// Usage: serve_several PROGRAM FOLDER STORE_URI SERVERS PLAYERS_PER_SERVER
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <set>

#include "serve/class_pages.hpp"

namespace {

using namespace quarn::class_pages;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

long long pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atoll(line.c_str() + 4);
    return 0;
}

// The processes whose command line starts with `name` (PostgreSQL's: the postmaster and its
// backends, which name themselves "postgres: ...").
std::vector<pid_t> processes_named(const std::string& name) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const pid_t pid = std::atoi(e.path().filename().c_str());
        if (pid <= 0) continue;
        std::ifstream in(e.path() / "cmdline");
        std::string command;
        std::getline(in, command, '\0');
        if (command.rfind(name, 0) == 0) out.push_back(pid);
    }
    return out;
}

// The store's files, as --export writes them, in a folder of their own.
std::string exported(const std::string& program, const std::string& store, const char* file) {
    char name[] = "/tmp/quarn-bench-export-XXXXXX";
    const fs::path dir = mkdtemp(name);
    const std::string command =
        program + " --store '" + store + "' --export " + dir.string() + " >/dev/null";
    std::string text;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(dir / file);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    fs::remove_all(dir);
    return text;
}

long long last_counter(const std::string& qdnum) {
    long long last = 0;
    std::istringstream in(qdnum);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_of("0123456789") != std::string::npos) last = std::atoll(line.c_str());
    return last;
}

struct Shared {
    std::mutex lock;
    std::vector<double> round_trips_ms, write_ms;
    Clock::time_point last_first_drill{};  // the last game's first drill: every claim made
    std::vector<std::vector<std::string>> sequences;
    std::vector<std::pair<std::string, double>> results;  // joining name, score
    std::atomic<Clock::rep> released{0};
    std::map<std::string, int> failures;
    // Memory, read while every game holds its last key: the games' PSS, the servers' and
    // zygotes', PostgreSQL's (the postmaster and every backend).
    const std::vector<std::unique_ptr<Server>>* servers = nullptr;
    long long games_kb = 0, house_kb = 0, db_kb = 0;
    std::size_t games = 0;
};

// Once every game holds its last key: the memory read, then all let go at once.
struct Release {
    Shared* sh;
    void operator()() noexcept {
        for (const auto& s : *sh->servers) {
            for (const pid_t pid : games_of(s->pid)) {
                sh->games_kb += pss_kb(pid);
                ++sh->games;
            }
            sh->house_kb += pss_kb(s->pid);
            if (const pid_t zygote = zygote_of(s->pid); zygote > 0) sh->house_kb += pss_kb(zygote);
        }
        for (const pid_t pid : processes_named("postgres")) sh->db_kb += pss_kb(pid);
        sh->released = Clock::now().time_since_epoch().count();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::cerr << "usage: serve_several PROGRAM FOLDER STORE_URI SERVERS PLAYERS_PER_SERVER\n";
        return 2;
    }
    const std::string program = argv[1], folder = argv[2], store = argv[3];
    const int servers_n = std::atoi(argv[4]), per_server = std::atoi(argv[5]);
    const int players = servers_n * per_server;
    const std::map<std::string, std::string> bank = load_bank(folder + "/Quarn.Dat");
    std::vector<std::unique_ptr<Server>> servers;
    for (int i = 0; i < servers_n; ++i) {
        std::vector<std::string> args = {
            "--serve", "127.0.0.1:0",   "--folder",
            folder,    "--max-players", std::to_string(per_server + 10),
            "--store", store,           "--quiet"};
        if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
        servers.push_back(std::make_unique<Server>(program, args));
        if (servers.back()->port == 0) {
            std::cerr << "serve_several: server " << i + 1 << " did not start\n";
            return 1;
        }
    }
    const long long counter_before = last_counter(exported(program, store, "QDNUM.DAT"));

    Shared sh;
    sh.servers = &servers;
    std::barrier last_key(players, Release{&sh});
    std::atomic<int> finished{0}, failed{0};
    const auto burst = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] {
            const Front at{"127.0.0.1", servers[static_cast<std::size_t>(i % servers_n)]->port,
                           "127.0.0.1"};
            char name[24];
            std::snprintf(name, sizeof name, "Pupil%04d", i + 1);
            Page page;
            Played played;
            page.on_key = [&](double ms) {
                std::lock_guard<std::mutex> g(sh.lock);
                sh.round_trips_ms.push_back(ms);
            };
            page.on_first_drill = [&] {
                std::lock_guard<std::mutex> g(sh.lock);
                sh.last_first_drill = std::max(sh.last_first_drill, Clock::now());
            };
            // A quick typist's pace, different for each player.
            std::minstd_rand pace(static_cast<unsigned>(i + 1));
            bool ok = page.join(at, name) &&
                      page.play(bank, name, std::chrono::milliseconds(80 + pace() % 80), played);
            if (ok) {
                std::lock_guard<std::mutex> g(sh.lock);
                sh.sequences.push_back(played.references);
                sh.results.emplace_back(name, played.score);
            }
            // The class's end: every game's last key goes once all are there.
            last_key.arrive_and_wait();
            if (ok) {
                // Up to the play-again question, which comes once the writes are done (the
                // closing line held a second after it is the game's, not the store's).
                const auto released = Clock::time_point(Clock::duration(sh.released.load()));
                Clock::time_point asked{};
                page.on_play_again = [&] { asked = Clock::now(); };
                ok = page.finish(played);
                std::lock_guard<std::mutex> g(sh.lock);
                if (ok) sh.write_ms.push_back(ms_between(released, asked));
            }
            if (ok) {
                ++finished;
            } else {
                ++failed;
                std::lock_guard<std::mutex> g(sh.lock);
                ++sh.failures[page.stage];
            }
        });
    for (std::thread& t : threads) t.join();

    std::printf(
        "servers: %d, players: %d joining at once (%d on each), %d whole games, %d "
        "failed (goal: every one plays)\n",
        servers_n, players, per_server, finished.load(), failed.load());
    for (const auto& [where, count] : sh.failures)
        std::printf("  failed: %d %s\n", count, where.c_str());
    const double claims_s = ms_between(burst, sh.last_first_drill) / 1000;
    std::printf(
        "claims: %d games at their first drill %.2f s after the burst began: %.0f claims "
        "a second at least (the joins and titles are in that time too)\n",
        players, claims_s, claims_s > 0 ? players / claims_s : 0.0);
    std::printf("key to screen: p50 %.2f ms, p99 %.2f ms over %zu keys\n",
                percentile(sh.round_trips_ms, 0.5), percentile(sh.round_trips_ms, 0.99),
                sh.round_trips_ms.size());
    const double per = sh.games ? 1.0 / static_cast<double>(sh.games) : 0.0;
    std::printf(
        "memory per player: %.0f KB (games' PSS %.0f, servers and zygotes %.0f, "
        "PostgreSQL %.0f) over %zu games\n",
        static_cast<double>(sh.games_kb + sh.house_kb + sh.db_kb) * per,
        static_cast<double>(sh.games_kb) * per, static_cast<double>(sh.house_kb) * per,
        static_cast<double>(sh.db_kb) * per, sh.games);
    std::printf(
        "end-of-game writes, %zu games ending at once (last key to the screen after "
        "them): p50 %.0f ms, all within %.0f ms (goal: all within 1000 ms)\n",
        sh.write_ms.size(), percentile(sh.write_ms, 0.5),
        sh.write_ms.empty() ? 0.0 : *std::max_element(sh.write_ms.begin(), sh.write_ms.end()));

    // The class in the store.
    bool sound = failed == 0;
    const long long counter_after = last_counter(exported(program, store, "QDNUM.DAT"));
    sound = sound && counter_after - counter_before == finished;
    std::printf("counter: grown by %lld for %d games (goal: %d)\n", counter_after - counter_before,
                finished.load(), finished.load());
    const std::set<std::vector<std::string>> distinct(sh.sequences.begin(), sh.sequences.end());
    sound = sound && distinct.size() == sh.sequences.size();
    std::printf("verse sequences: %zu different in %zu games (goal: all)\n", distinct.size(),
                sh.sequences.size());
    const std::string csv = exported(program, store, "RESULTS.CSV");
    std::size_t matched = 0;
    for (const auto& [name, score] : sh.results) {
        std::size_t n = 0;
        for (std::size_t at = csv.find("," + name + ","); at != std::string::npos;
             at = csv.find("," + name + ",", at + 1))
            ++n;
        if (n == 1) ++matched;
    }
    sound = sound && matched == sh.results.size();
    std::printf("RESULTS.CSV: %zu of %zu games once each (goal: all)\n", matched,
                sh.results.size());
    return sound ? 0 : 1;
}
