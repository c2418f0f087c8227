// Many players at once on loopback against the real server, each joining with a name and
// playing a whole one-player game at a quick typist's pace: the key-to-screen round trip, the
// server's CPU and memory per waiting player, the bytes of a countdown tick, and the page's load
// to the title. Then the class's end: every game holds its last key until all are there, so
// they all finish at once, and the folder is checked: the list, RESULTS.CSV, QDNUM.DAT, one
// verse sequence per game, the projector's list, and how long the end-of-game writes took.
// Before that, the server may be aged: AGED games served first (each a page that reaches the
// title and goes), so that the figures show a server after a day of games.
// Usage: serve PROGRAM FOLDER [PLAYERS [AGED]]
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <latch>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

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

// A line "Name: N kB" of /proc/PID/status, in KB.
long long status_kb(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
    return 0;
}

// The TCP sockets' buffers of the whole machine, in KB (the "mem" pages of /proc/net/sockstat).
long long tcp_buffers_kb() {
    std::ifstream in("/proc/net/sockstat");
    for (std::string word; in >> word;)
        if (word == "mem") {
            long long pages = 0;
            in >> pages;
            return pages * 4;
        }
    return 0;
}

// TCP segments sent so far by this machine (its network namespace): Tcp OutSegs.
long long tcp_segments_sent() {
    std::ifstream in("/proc/net/snmp");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Tcp:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        std::vector<std::string> cells{std::istream_iterator<std::string>(fields), {}};
        if (names.empty()) {
            names = cells;
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
            if (names[i] == "OutSegs") return std::atoll(cells[i].c_str());
    }
    return 0;
}

double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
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

// The last number of QDNUM.DAT.
long long last_counter(const std::string& folder) {
    std::ifstream in(folder + "/QDNUM.DAT");
    long long last = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_of("-0123456789") != std::string::npos) last = std::atoll(line.c_str());
    return last;
}

std::string percent_encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// A name and a score, as the list holds them.
struct Entry {
    std::string name;
    double score = 0;
};

// The entries of TOP.DAT ("NAME","DATE",SCORE a line).
std::vector<Entry> read_list(const std::string& folder) {
    std::vector<Entry> out;
    std::ifstream in(folder + "/TOP.DAT");
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find('"'), b = line.find('"', a + 1);
        const std::size_t comma = line.rfind(',');
        if (b == std::string::npos || comma == std::string::npos || comma < b) continue;
        out.push_back({line.substr(a + 1, b - a - 1), std::atof(line.c_str() + comma + 1)});
    }
    return out;
}

// The places of /scores.json, [[PLACE,"NAME","DATE","SCORE"],...], as names and scores; none
// when the reply is not that (an error, a list that cannot be read).
std::vector<Entry> projector_places(const std::string& json) {
    std::vector<Entry> out;
    std::size_t i = json.find("\"places\":[");
    if (i == std::string::npos) return out;
    i += 10;
    const auto string_at = [&](std::size_t& k) {
        std::string text;
        k = json.find('"', k) + 1;
        while (k < json.size() && json[k] != '"') {
            if (json[k] == '\\') ++k;
            text += json[k++];
        }
        ++k;
        return text;
    };
    while (i < json.size() && json[i] == '[') {
        std::size_t k = json.find(',', i) + 1;
        Entry e;
        e.name = string_at(k);
        string_at(k);  // the date
        e.score = std::atof(string_at(k).c_str());
        out.push_back(e);
        i = json.find(']', k) + 1;
        if (i < json.size() && json[i] == ',') ++i;
    }
    return out;
}

// True when `got` is the best of `pool`, place by place: each place holds the score the sorted
// pool has there, under a name that played that score.
bool best_of(const std::vector<Entry>& got, std::vector<Entry> pool) {
    std::stable_sort(pool.begin(), pool.end(),
                     [](const Entry& a, const Entry& b) { return a.score > b.score; });
    if (got.size() > pool.size()) return false;
    for (std::size_t p = 0; p < got.size(); ++p) {
        if (got[p].score != pool[p].score) return false;
        const bool played = std::any_of(pool.begin(), pool.end(), [&](const Entry& e) {
            return e.name == got[p].name && e.score == got[p].score;
        });
        if (!played) return false;
    }
    return true;
}

// The records of RESULTS.CSV after its header, split into cells (the names here need no quotes).
std::vector<std::vector<std::string>> read_results(const std::string& folder) {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(folder + "/RESULTS.CSV");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells(1);
        for (const char ch : line)
            if (ch == ',')
                cells.emplace_back();
            else
                cells.back() += ch;
        out.push_back(cells);
    }
    return out;
}

struct Shared {
    int port = 0;
    std::string origin;
    const std::map<std::string, std::string>* bank = nullptr;
    std::mutex lock;
    std::vector<double> round_trips_ms;
    std::atomic<long long> tick_bytes{0}, ticks{0};
    std::atomic<bool> counting{false};
    std::atomic<int> finished{0}, failed{0};
    // The class's end: the last key of every game is sent once all are ready to send it.
    std::vector<std::string> sequences;                   // each game's first three references
    std::vector<Entry> listed;                            // each game's name on the list and score
    std::vector<std::pair<std::string, double>> results;  // joining name, final score
    std::atomic<Clock::rep> released{0};                  // when the last key went
    std::vector<double> write_ms;                         // release to the screen after the writes
    std::vector<double> title_ms;                         // from connecting to the whole title
    std::map<std::string, int> failures;                  // where games stopped, and the screen
};

// Marks when the barrier before the last key lets every game go.
struct Release {
    Shared* sh;
    void operator()() noexcept { sh->released = Clock::now().time_since_epoch().count(); }
};

struct Game {
    Player p;
    PageText text;
    Shared& sh;
    explicit Game(Shared& s) : sh(s) {}

    // The handshake for /play?name=NAME, as the page makes it after asking the name.
    bool join(const std::string& name) {
        beast::get_lowest_layer(p.ws).socket() = connect_to(p.io, sh.port);
        beast::get_lowest_layer(p.ws).socket().set_option(tcp::no_delay(true));
        p.ws.set_option(
            websocket::stream_base::decorator([origin = sh.origin](websocket::request_type& req) {
                req.set(http::field::origin, origin);
            }));
        beast::error_code ec;
        p.ws.handshake("127.0.0.1:" + std::to_string(sh.port),
                       "/play?name=" + percent_encoded(name), ec);
        return !ec;
    }

    // Where the game is, for a failure's report.
    std::string stage = "joining";

    // Reads until the text stands at row, col; false if the connection ends first.
    bool wait_for(int r, int c, const std::string& want) {
        stage = "waiting for \"" + want + "\"";
        while (!text.shows(r, c, want)) {
            const std::string m = p.next();
            if (m.empty()) return false;
            text.apply(m);
        }
        return true;
    }
    // One typed key and the time until the screen shows it: a cell that becomes that letter.
    bool type(char ch, bool measured = true) {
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
        if (measured) sh.round_trips_ms.push_back(ms);
        return true;
    }

    // The barriers a game has not passed yet, so that a game that fails lets the others go on.
    std::vector<std::function<void()>> drops;

    bool play(int number, std::barrier<>& waiting, std::barrier<>& measured,
              std::barrier<Release>& last_key) {
        drops = {[&] { waiting.arrive_and_drop(); }, [&] { measured.arrive_and_drop(); },
                 [&] { last_key.arrive_and_drop(); }};
        char tag[16];
        std::snprintf(tag, sizeof tag, "%03d", number);
        const std::string joining = std::string("Pupil ") + tag, listed = std::string("P") + tag;
        std::string sequence;
        const auto joined = Clock::now();
        if (!join(joining)) return false;
        if (!wait_for(21, 9, "PRESS ANY KEY TO CONTINUE")) return false;
        {
            std::lock_guard<std::mutex> g(sh.lock);
            sh.title_ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - joined).count());
        }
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
                drops.erase(drops.begin());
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
                drops.erase(drops.begin());
                measured.arrive_and_wait();
            }
            const std::string reference = trim(text.at(6, 12, 20));
            if (drill <= 3) sequence += reference + (drill < 3 ? " / " : "");
            const auto word = sh.bank->find(reference);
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
        if (!wait_for(8, 8, "YOUR SCORE IS")) return false;
        const double score = std::atof(text.at(8, 21, 6).c_str());
        // Every game qualifies against the supplied empty list, since no game writes its entry
        // before all have checked theirs: all hold the date's Enter until the barrier lets go.
        if (!wait_for(18, 8, "YOU MADE THE HIGH SCORE LIST !")) return false;
        for (const char ch : listed)
            if (!type(ch, false)) return false;
        p.key(false, 13);
        if (!wait_for(21, 10, "Date(01-01-93): ")) return false;
        for (const char ch : std::string("24-12-26"))
            if (!type(ch, false)) return false;
        {
            std::lock_guard<std::mutex> g(sh.lock);
            sh.sequences.push_back(sequence);
            sh.listed.push_back({listed, score});
            sh.results.emplace_back(joining, score);
        }
        drops.clear();
        last_key.arrive_and_wait();
        p.key(false, 13);
        if (!wait_for(22, 12, "PLAY AGAIN? Y OR N")) return false;
        const double ms = std::chrono::duration<double, std::milli>(
                              Clock::now() - Clock::time_point(Clock::duration(sh.released)))
                              .count();
        {
            std::lock_guard<std::mutex> g(sh.lock);
            sh.write_ms.push_back(ms);
        }
        p.key(false, 'n');
        // The run's end message, once the closing line has been held.
        for (std::string m = p.next(); !m.empty(); m = p.next())
            if (m.rfind("{\"t\":\"e\"", 0) == 0) return true;
        return false;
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
    Shared sh;
    sh.port = server.port;
    sh.origin = server.origin();
    sh.bank = &bank;

    // A server after a day of games: pages that reach the title and go, in bursts of up to 500
    // at once, as classes come and go (a burst grows the server's heap as one game never does).
    const int aged = argc > 4 ? std::atoi(argv[4]) : 0;
    for (int done = 0; done < aged;) {
        const int size = std::min(500, aged - done);
        std::latch all_there(size);
        std::vector<std::thread> batch;
        for (int k = 0; k < size; ++k, ++done)
            batch.emplace_back([&] {
                Game g(sh);
                beast::error_code ec;
                if (g.p.open(sh.port, sh.origin, ec))
                    g.wait_for(21, 9, "PRESS ANY KEY TO CONTINUE");
                all_there.arrive_and_wait();  // the whole class there, then gone
            });
        for (std::thread& t : batch) t.join();
    }
    for (int i = 0; i < 200 && !games_of(server.pid).empty(); ++i)
        std::this_thread::sleep_for(10ms);

    std::vector<double> loads;
    for (int i = 0; i < 20; ++i) loads.push_back(load_to_title_ms(sh));
    const long long tcp_before = tcp_buffers_kb();

    long long cpu_before = 0, cpu_after = 0, pss_total = 0;
    std::size_t games = 0;
    const std::string folder = argv[2];
    const long long counter_before = last_counter(folder);
    std::barrier waiting(players + 1), measured(players + 1);
    std::barrier last_key(players, Release{&sh});
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] {
            Game g(sh);
            if (g.play(i + 1, waiting, measured, last_key)) {
                ++sh.finished;
            } else {
                for (const auto& drop : g.drops) drop();
                ++sh.failed;
                // What the screen said last, below the game's text: a fatal error stands there.
                std::string said;
                for (int r = 24; r >= 0 && said.empty(); --r) said = trim(g.text.rows[r]);
                std::lock_guard<std::mutex> lock(sh.lock);
                ++sh.failures[g.stage + ", the screen's last line \"" + said + "\""];
            }
        });
    // The projector, polled from the moment the last keys go until it shows the best of the
    // scores the games reached (known by then), as the page polls it.
    std::atomic<bool> done{false};
    Clock::time_point projector_shown{};
    std::thread projector([&] {
        while (sh.released == 0 && !done) std::this_thread::sleep_for(5ms);
        std::vector<Entry> pool;
        {
            std::lock_guard<std::mutex> g(sh.lock);
            pool = sh.listed;
        }
        pool.resize(pool.size() + 11);  // the supplied list's empty entries
        const std::size_t shown = std::min<std::size_t>(10, sh.listed.size());
        const auto give_up = Clock::now() + 30s;
        while (Clock::now() < give_up) {
            const std::vector<Entry> places =
                projector_places(request(sh.port, "/scores.json").body);
            if (shown > 0 && places.size() == shown && best_of(places, pool)) {
                projector_shown = Clock::now();
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    // Every player in the countdown of its first drill: 5 s of waiting players measured.
    waiting.arrive_and_wait();
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> all = games_of(server.pid);
    games = all.size();
    all.push_back(server.pid);
    for (const pid_t pid : all) cpu_before += cpu_ns(pid);
    const long long segments_before = tcp_segments_sent();
    sh.counting = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(4s);
    sh.counting = false;
    const long long segments = tcp_segments_sent() - segments_before;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const pid_t pid : all) cpu_after += cpu_ns(pid);
    // Memory all told: the games' PSS, the server's and the zygote's (shared by all), and the
    // kernel's share: page tables, each thread's kernel stack, the sockets' buffers.
    long long kernel_kb = 0;
    const std::vector<pid_t> playing = games_of(server.pid);
    for (const pid_t pid : playing) {
        pss_total += pss_kb(pid);
        kernel_kb +=
            status_kb(pid, "VmPTE") + 16 * std::max<long long>(1, status_kb(pid, "Threads"));
    }
    long long house_kb = pss_kb(server.pid) + status_kb(server.pid, "VmPTE") + 16;
    if (const pid_t zygote = zygote_of(server.pid); zygote > 0)
        house_kb += pss_kb(zygote) + status_kb(zygote, "VmPTE") + 16;
    const long long sockets_kb = std::max<long long>(0, tcp_buffers_kb() - tcp_before);
    measured.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    done = true;
    projector.join();

    const double cpu_percent = 100.0 * static_cast<double>(cpu_after - cpu_before) / 1e9 / seconds /
                               static_cast<double>(players);
    const bool quick = players <= 300;
    std::printf("(load average %.2f; the server had served %d games before)\n", load_average(),
                aged);
    std::printf("players: %d at once, %d whole games finished, %d failed\n", players,
                sh.finished.load(), sh.failed.load());
    for (const auto& [where, count] : sh.failures)
        std::printf("  failed: %d %s\n", count, where.c_str());
    std::printf(
        "time to the title under the burst: p50 %.0f ms, p99 %.0f ms, max %.0f ms "
        "(goal: every one, p99 < 2000 ms)\n",
        percentile(sh.title_ms, 0.5), percentile(sh.title_ms, 0.99),
        sh.title_ms.empty() ? 0.0 : *std::max_element(sh.title_ms.begin(), sh.title_ms.end()));
    std::printf("key to screen: p50 %.2f ms, p99 %.2f ms over %zu keys (goal p99 < %s)\n",
                percentile(sh.round_trips_ms, 0.5), percentile(sh.round_trips_ms, 0.99),
                sh.round_trips_ms.size(), quick ? "2 ms" : "5 ms");
    std::printf("server CPU per waiting player: %.4f %% of a core (goal < 0.03 %%)\n", cpu_percent);
    const double per = games ? 1.0 / static_cast<double>(games) : 0.0;
    std::printf(
        "memory per player all told: %.0f KB (games' PSS %.0f, server and zygote %.0f, page "
        "tables and kernel stacks %.0f, socket buffers %.0f) over %zu games (goal < 400 KB)\n",
        static_cast<double>(pss_total + house_kb + kernel_kb + sockets_kb) * per,
        static_cast<double>(pss_total) * per, static_cast<double>(house_kb) * per,
        static_cast<double>(kernel_kb) * per, static_cast<double>(sockets_kb) * per, games);
    std::printf(
        "bytes per countdown tick on the wire: %.1f (goal < 64); TCP segments per tick, both "
        "ways: %.2f\n",
        sh.ticks ? static_cast<double>(sh.tick_bytes) / static_cast<double>(sh.ticks) : 0.0,
        sh.ticks ? static_cast<double>(segments) / static_cast<double>(sh.ticks) : 0.0);
    std::printf(
        "page load to title (HTTP files + WebSocket + title screen): p50 %.2f ms, "
        "max %.2f ms (goal < 300 ms)\n",
        percentile(loads, 0.5), *std::max_element(loads.begin(), loads.end()));
    if (kill(server.pid, 0) != 0 || server.wait_exit(0ms)) {
        std::printf("FAILED: the server ended during the run\n");
        return 1;
    }

    // The class's end, checked in the folder.
    bool sound = sh.failed == 0;
    std::vector<Entry> pool = sh.listed;
    pool.resize(pool.size() + 11);
    const std::vector<Entry> list = read_list(folder);
    std::set<std::string> names;
    for (const Entry& e : list)
        if (!e.name.empty()) names.insert(e.name);
    const bool list_best = list.size() >= 10 && best_of(list, pool) &&
                           names.size() == static_cast<std::size_t>(std::count_if(
                                               list.begin(), list.end(),
                                               [](const Entry& e) { return !e.name.empty(); }));
    sound = sound && list_best;
    std::printf(
        "list: %zu entries in TOP.DAT, %s (goal: the best of the %zu scores, as far as "
        "its places allow)\n",
        list.size(), list_best ? "the best qualifying scores" : "NOT the best scores",
        sh.listed.size());

    const auto records = read_results(folder);
    std::size_t matched = 0, entered = 0;
    for (const auto& [joining, score] : sh.results) {
        const auto n = std::count_if(records.begin(), records.end(), [&](const auto& r) {
            return r.size() >= 10 && r[1] == joining && std::atof(r[5].c_str()) == score;
        });
        if (n == 1) ++matched;
    }
    for (const auto& r : records)
        if (r.size() >= 10 && r[9] == "yes") ++entered;
    const bool results_sound = records.size() == sh.results.size() && matched == sh.results.size();
    sound = sound && results_sound;
    std::printf(
        "RESULTS.CSV: %zu records for %zu games, %zu with the game's joining name and "
        "score, %zu say they entered the list (goal: one record per game)\n",
        records.size(), sh.results.size(), matched, entered);

    const long long counter_after = last_counter(folder);
    const bool counted = counter_after - counter_before == sh.finished;
    sound = sound && counted;
    std::printf("QDNUM.DAT: last value %lld, then %lld: grown by %lld for %d games (goal: %d)\n",
                counter_before, counter_after, counter_after - counter_before, sh.finished.load(),
                sh.finished.load());

    const std::set<std::string> sequences(sh.sequences.begin(), sh.sequences.end());
    sound = sound && sequences.size() == sh.sequences.size();
    std::printf("verse sequences (first three drills): %zu different in %zu games (goal: all)\n",
                sequences.size(), sh.sequences.size());

    double last_write_ms = 0;
    for (const double ms : sh.write_ms) last_write_ms = std::max(last_write_ms, ms);
    const Clock::time_point released{Clock::duration(sh.released.load())};
    if (projector_shown == Clock::time_point{}) {
        sound = false;
        std::printf("projector: /scores.json never showed the new list\n");
    } else {
        const double from_keys =
            std::chrono::duration<double, std::milli>(projector_shown - released).count();
        // The list took its last change after the last keys, so this bounds the projector's lag.
        std::printf(
            "projector: /scores.json showed the new list %.0f ms after the last keys "
            "(goal < 2000 ms)\n",
            from_keys);
    }
    std::printf(
        "end-of-game writes, %zu games ending at once (last key to the screen after "
        "them): p50 %.0f ms, all within %.0f ms (goal: all within 500 ms)\n",
        sh.write_ms.size(), percentile(sh.write_ms, 0.5), last_write_ms);
    return sound ? 0 : 1;
}
