// Many players at once on loopback against the real server, each joining with a name and
// playing a whole one-player game at a quick typist's pace: the key-to-screen round trip, the
// server's CPU and memory per waiting player, the bytes of a countdown tick, and the page's load
// to the title. Then the class's end: every game holds its last key until all are there, so
// they all finish at once, and the folder is checked: the list, RESULTS.CSV, QDNUM.DAT, one
// verse sequence per game, the projector's list, and how long the end-of-game writes took.
// Before that, the server may be aged: AGED games served first (each a page that reaches the
// title and goes), so that the figures show a server after a day of games.
// Usage: serve PROGRAM FOLDER [PLAYERS [AGED]]
#include <sys/resource.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <iostream>
#include <iterator>
#include <latch>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "serve_common.hpp"

namespace {

using namespace quarn::bench;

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

// What a game aims to score: its drill 1 (the drill the waiting players are measured in) and
// its final total, different from every other game's, so that the list's check is exact.
struct Plan {
    int first = 0;  // drill 1: 0 (answered wrong) or the points all the class can still reach
    int total = 0;
};

// A drill answered at once scores 101 (no tick has come), one answered wrong 0, one answered
// when the countdown shows V scores V, which costs the wait. The totals are `first` + 101 k - w,
// k drills after the first scoring and w the shortfall of one of them: different (k, w) give
// different totals while w <= 100. The plans are taken in order of their wait, the shortest
// first, and each total once; none scores 0, which the supplied list's empty places hold.
std::vector<Plan> plans_for(int players, int first) {
    std::vector<Plan> plans;
    std::set<int> taken;
    for (int w = 0; w <= 100 && static_cast<int>(plans.size()) < players; ++w)
        for (const int f : {first, 0})
            for (int k = 9; k >= 0 && static_cast<int>(plans.size()) < players; --k) {
                const int total = f + 101 * k - w;
                if ((w > 0 && k == 0) || total < 1 || !taken.insert(total).second) continue;
                plans.push_back({f, total});
            }
    // More players than totals (a class of 1 000 whose drill 1 is below 91): the rest tie, far
    // below the list's places, which the report says.
    while (static_cast<int>(plans.size()) < players) plans.push_back({0, 101});
    return plans;
}

// What a drill aims for: 0 answered wrong, 101 answered at once, else the countdown's value
// to answer at. `need`: what the total lacks; `left`: the drills left, this one included.
int drill_aim(int need, int left) {
    if (need >= 101 * left || (need >= 101 && left > 1)) return 101;
    if (left > 1 || need <= 0) return 0;
    return need;  // the last drill: the rest at once
}

struct Shared {
    int port = 0;
    std::string origin;
    int players = 0;
    const std::map<std::string, std::string>* bank = nullptr;
    std::mutex lock;
    std::vector<double> round_trips_ms;
    std::atomic<long long> tick_bytes{0}, ticks{0};
    std::atomic<bool> counting{false};
    std::atomic<int> finished{0}, failed{0};
    // Drill 1's countdown after the measurement, the lowest any page showed, and then the plans.
    std::atomic<int> lowest_points{101};
    std::vector<Plan> plans;
    std::atomic<int> off_plan{0};  // games whose total is not the one planned
    std::atomic<int> holding{0};   // games holding their last drill's countdown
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

// Once every page has told its drill 1 countdown: the plans, drill 1 one point below the lowest
// (a tick may come meanwhile).
struct Agree {
    Shared* sh;
    void operator()() noexcept {
        sh->plans = plans_for(sh->players, std::max(1, sh->lowest_points.load() - 1));
    }
};

struct Game : BenchPage {
    Shared& sh;
    explicit Game(Shared& s) : sh(s) {}

    // The handshake for /play?name=NAME, as the page makes it after asking the name.
    bool join(const std::string& name) {
        beast::error_code ec;
        return p.open(sh.port, sh.origin, ec, "/play?name=" + percent_encoded(name));
    }
    bool type(char ch, bool measured = true) {
        const std::optional<double> ms = BenchPage::type(ch);
        if (!ms) return false;
        std::lock_guard<std::mutex> g(sh.lock);
        if (measured) sh.round_trips_ms.push_back(*ms);
        return true;
    }
    // A drill's answer: `aim` as drill_aim gives it; `fresh`: the drill's countdown has not
    // ticked yet.
    // In the last drill (`hold`), every page then holds its countdown where it stands, typing
    // and erasing a letter, until all pages are there: so they end together after waits of up
    // to 100 s, and none waits long at the last barrier, where it reads nothing (a page that
    // answers no ping for a minute is gone).
    bool answer(const std::string& word, int aim, bool fresh, bool hold) {
        std::string typed = word;
        if (aim == 0)  // a wrong word of the same length
            typed.back() =
                std::tolower(static_cast<unsigned char>(typed.back())) == 'q' ? 'z' : 'q';
        if (aim > 0 && aim <= 100) {
            // The countdown's own value: its first tick (100) first, since the place still
            // shows where an earlier drill's countdown stopped.
            if (fresh && !wait_for(7, 2, " 100 ")) return false;
            stage = "waiting for the countdown's " + std::to_string(aim);
            while (number_at(7, 2) > aim)
                if (!next()) return false;
        }
        if (hold) {
            stage = "holding the last drill's countdown";
            ++sh.holding;
            while (sh.holding + sh.failed < sh.players) {
                if (!type('x', false)) return false;
                const PageText before = text;
                p.key(false, 8);  // Backspace
                while (text.rows == before.rows)
                    if (!next()) return false;
                std::this_thread::sleep_for(400ms);  // well within the countdown's second
            }
        }
        for (const char ch : typed) {
            // A quick typist's pace: the players type as people do, not all at once.
            thread_local std::minstd_rand pace(
                static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
            std::this_thread::sleep_for(std::chrono::milliseconds(80 + pace() % 80));
            if (!type(ch)) return false;
        }
        p.key(false, 13);
        stage = "waiting for the drill's outcome";
        while (!text.shows(18, 11, "YOU SCORED") && !text.shows(18, 11, "CORRECT ANSWER IS"))
            if (!next()) return false;
        return true;
    }

    // The barriers a game has not passed yet, so that a game that fails lets the others go on.
    std::vector<std::function<void()>> drops;
    void passed() { drops.erase(drops.begin()); }

    bool play(int number, std::barrier<>& waiting, std::barrier<>& measured,
              std::barrier<Agree>& agreed, std::barrier<Release>& last_key) {
        drops = {[&] { waiting.arrive_and_drop(); }, [&] { measured.arrive_and_drop(); },
                 [&] { agreed.arrive_and_drop(); }, [&] { last_key.arrive_and_drop(); }};
        char tag[16];
        std::snprintf(tag, sizeof tag, "%03d", number);
        const std::string joining = std::string("Pupil ") + tag, listed = std::string("P") + tag;
        std::string sequence;
        const auto joined = Clock::now();
        if (!join(joining)) return false;
        if (!wait_for(21, 9, "PRESS ANY KEY TO CONTINUE")) return false;
        {
            std::lock_guard<std::mutex> g(sh.lock);
            sh.title_ms.push_back(ms_between(joined, Clock::now()));
        }
        p.key(false, 'x');
        if (!wait_for(23, 9, " PRESS ANY KEY TO CONTINUE ")) return false;
        p.key(false, 'x');
        if (!wait_for(10, 8, "HOW MANY PLAYERS, 1 OR 2 ?")) return false;
        p.key(false, '1');
        if (!wait_for(12, 15, "BIBLE READY ?")) return false;
        p.key(false, 'x');
        Plan plan;
        for (int drill = 1; drill <= 10; ++drill) {
            if (!wait_for(16, 8, "PLEASE ENTER THE FIRST WORD")) return false;
            if (drill == 1) {
                // Every player waits in the first drill's countdown while it is measured.
                passed();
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
                passed();
                measured.arrive_and_wait();
                int lowest = sh.lowest_points;
                const int points = number_at(7, 2);
                while (points < lowest && !sh.lowest_points.compare_exchange_weak(lowest, points)) {
                }
                passed();
                agreed.arrive_and_wait();
                plan = sh.plans[static_cast<std::size_t>(number - 1)];
            }
            const std::string reference = trimmed(text.at(6, 12, 20));
            if (drill <= 3) sequence += reference + (drill < 3 ? " / " : "");
            const auto word = sh.bank->find(reference);
            if (word == sh.bank->end() || word->second.empty()) return false;
            const int aim =
                drill == 1 ? plan.first : drill_aim(plan.total - number_at(7, 35), 11 - drill);
            if (!answer(word->second, aim, drill > 1, drill == 10)) return false;
            if (drill < 10) {
                if (!wait_for(21, 10, "press  C  for next drill")) return false;
                p.key(false, 'c');
            }
        }
        if (!wait_for(20, 11, " QUARN DRILL IS OVER ")) return false;
        p.key(false, 'x');
        if (!wait_for(8, 8, "YOUR SCORE IS")) return false;
        const double score = std::atof(text.at(8, 21, 6).c_str());
        if (score != plan.total) ++sh.off_plan;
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
        passed();
        last_key.arrive_and_wait();
        // The end-of-game writes are a figure, however long they take on a loaded machine.
        limit = 60s;
        p.key(false, 13);
        if (!wait_for(22, 12, "PLAY AGAIN? Y OR N")) return false;
        const double ms = ms_between(Clock::time_point(Clock::duration(sh.released)), Clock::now());
        {
            std::lock_guard<std::mutex> g(sh.lock);
            sh.write_ms.push_back(ms);
        }
        p.key(false, 'n');
        // The run's end message, once the closing line has been held.
        stage = "waiting for the run's end";
        for (std::string m = p.next(); !m.empty(); m = p.next())
            if (m.rfind("{\"t\":\"e\"", 0) == 0) return true;
        return false;
    }
};

// The page's files and the first screen that shows the whole title, over a fresh connection.
double load_to_title_ms(Shared& sh) {
    const auto start = Clock::now();
    for (const char* path : {"/", "/quarn.js", "/quarn.css", "/vga.ttf"}) request(sh.port, path);
    BenchPage g;
    beast::error_code ec;
    if (!g.p.open(sh.port, sh.origin, ec) || !g.wait_for(21, 9, "PRESS ANY KEY TO CONTINUE"))
        return -1;
    return ms_between(start, Clock::now());
}

// A server after a day of games: `aged` pages that reach the title and go, in bursts of up to
// 500 at once, as classes come and go (a burst grows the server's heap as one game never does).
void age(Shared& sh, const Server& server, int aged) {
    for (int done = 0; done < aged;) {
        const int size = std::min(500, aged - done);
        std::latch all_there(size);
        std::vector<std::thread> batch;
        for (int k = 0; k < size; ++k, ++done)
            batch.emplace_back([&] {
                BenchPage g;
                beast::error_code ec;
                if (g.p.open(sh.port, sh.origin, ec))
                    g.wait_for(21, 9, "PRESS ANY KEY TO CONTINUE");
                all_there.arrive_and_wait();  // the whole class there, then gone
            });
        for (std::thread& t : batch) t.join();
    }
    for (int i = 0; i < 200 && !games_of(server.pid).empty(); ++i)
        std::this_thread::sleep_for(10ms);
}

// This process's CPU time so far (every thread: the players' side), in s.
double own_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What the class costs while every player waits in a countdown.
struct Waiting {
    double cpu_percent = 0;  // of a core, per player
    std::size_t games = 0;
    long long games_kb = 0, house_kb = 0, kernel_kb = 0, sockets_kb = 0;  // all games together
    long long segments = 0;
};

// Measures the server and its games over 4 s of waiting players, counting the ticks' bytes
// meanwhile; `tcp_before`: the machine's TCP buffers before the class came.
Waiting measure_waiting(Shared& sh, const Server& server, long long tcp_before) {
    Waiting out;
    std::this_thread::sleep_for(200ms);
    std::vector<pid_t> all = games_of(server.pid);
    out.games = all.size();
    all.push_back(server.pid);
    long long cpu_before = 0, cpu_after = 0;
    for (const pid_t pid : all) cpu_before += cpu_ns(pid);
    const long long segments_before = tcp_segments_sent();
    sh.counting = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(4s);
    sh.counting = false;
    out.segments = tcp_segments_sent() - segments_before;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const pid_t pid : all) cpu_after += cpu_ns(pid);
    out.cpu_percent = 100.0 * static_cast<double>(cpu_after - cpu_before) / 1e9 / seconds /
                      static_cast<double>(sh.players);
    // Memory all told: the games' PSS, the server's and the zygote's (shared by all), and the
    // kernel's share: page tables, each thread's kernel stack, the sockets' buffers.
    for (const pid_t pid : games_of(server.pid)) {
        out.games_kb += pss_kb(pid);
        out.kernel_kb +=
            status_kb(pid, "VmPTE") + 16 * std::max<long long>(1, status_kb(pid, "Threads"));
    }
    out.house_kb = pss_kb(server.pid) + status_kb(server.pid, "VmPTE") + 16;
    if (const pid_t zygote = zygote_of(server.pid); zygote > 0)
        out.house_kb += pss_kb(zygote) + status_kb(zygote, "VmPTE") + 16;
    out.sockets_kb = std::max<long long>(0, tcp_buffers_kb() - tcp_before);
    return out;
}

// The class's end, checked in the folder; false when a check fails.
bool check_folder(Shared& sh, const std::string& folder, long long counter_before) {
    bool sound = true;
    std::vector<Entry> pool = sh.listed;
    std::set<double> totals;
    for (const Entry& e : pool) totals.insert(e.score);
    std::printf(
        "scores: %zu different totals in %zu games, %d not the one planned (goal: all "
        "different, so that the list's check is exact)\n",
        totals.size(), pool.size(), sh.off_plan.load());
    pool.resize(pool.size() + 11);  // the supplied list's empty entries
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
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: serve PROGRAM FOLDER [PLAYERS [AGED]]\n";
        return 2;
    }
    const std::string folder = argv[2];
    const int players = argc > 3 ? std::atoi(argv[3]) : 100;
    const int aged = argc > 4 ? std::atoi(argv[4]) : 0;
    const std::map<std::string, std::string> bank = load_bank(folder + "/Quarn.Dat");
    // The server's log beside the folder's files, for a failed run to show.
    const std::string log = folder + "/server.log";
    Server server(argv[1], class_server_args(folder, players), log);
    if (server.port == 0) {
        std::printf("FAILED: the server did not start\n");
        for (const std::string& line : log_news(log)) std::printf("  log: %s\n", line.c_str());
        return 1;
    }
    Shared sh;
    sh.port = server.port;
    sh.origin = server.origin();
    sh.players = players;
    sh.bank = &bank;

    age(sh, server, aged);
    std::vector<double> loads;
    for (int i = 0; i < 20; ++i) loads.push_back(load_to_title_ms(sh));
    const long long tcp_before = tcp_buffers_kb();
    const long long counter_before = last_counter(folder);

    std::barrier waiting(players + 1), measured(players + 1);
    std::barrier agreed(players, Agree{&sh});
    std::barrier last_key(players, Release{&sh});
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i)
        threads.emplace_back([&, i] {
            Game g(sh);
            if (g.play(i + 1, waiting, measured, agreed, last_key)) {
                ++sh.finished;
            } else {
                for (const auto& drop : g.drops) drop();
                ++sh.failed;
                // What the screen said last, below the game's text: a fatal error stands there.
                std::string said;
                for (int r = 24; r >= 0 && said.empty(); --r) said = trimmed(g.text.rows[r]);
                std::lock_guard<std::mutex> lock(sh.lock);
                ++sh.failures[g.stage + ", the screen's last line \"" + said + "\""];
            }
        });
    // The projector, polled from the moment the last keys go until it shows the best of the
    // scores the games reached (known by then), as the page polls it.
    std::atomic<bool> done{false};
    Clock::time_point projector_shown{};
    // The players' side's own CPU while they type (from the measurement's end to the last
    // keys), to tell whether this client keeps up.
    std::atomic<double> typing_cpu_s{0}, typing_s{0};
    std::thread projector([&] {
        while (sh.released == 0 && !done) std::this_thread::sleep_for(5ms);
        typing_cpu_s = own_cpu_s() - typing_cpu_s;
        typing_s =
            std::chrono::duration<double>(Clock::now().time_since_epoch()).count() - typing_s;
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
    // Every player in the countdown of its first drill: 4 s of waiting players measured.
    waiting.arrive_and_wait();
    const Waiting w = measure_waiting(sh, server, tcp_before);
    typing_cpu_s = own_cpu_s();
    typing_s = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    measured.arrive_and_wait();
    for (std::thread& t : threads) t.join();
    done = true;
    projector.join();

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
    std::printf(
        "the players' side (this client, a thread per player): %.0f %% of a core on average "
        "from the measurement to the last keys (%.0f s, waits included), of %u cores\n",
        typing_s > 0 ? 100.0 * typing_cpu_s / typing_s : 0.0, typing_s.load(),
        std::thread::hardware_concurrency());
    std::printf("server CPU per waiting player: %.4f %% of a core (goal < 0.03 %%)\n",
                w.cpu_percent);
    const double per = w.games ? 1.0 / static_cast<double>(w.games) : 0.0;
    std::printf(
        "memory per player all told: %.0f KB (games' PSS %.0f, server and zygote %.0f, page "
        "tables and kernel stacks %.0f, socket buffers %.0f) over %zu games (goal < 400 KB)\n",
        static_cast<double>(w.games_kb + w.house_kb + w.kernel_kb + w.sockets_kb) * per,
        static_cast<double>(w.games_kb) * per, static_cast<double>(w.house_kb) * per,
        static_cast<double>(w.kernel_kb) * per, static_cast<double>(w.sockets_kb) * per, w.games);
    std::printf(
        "bytes per countdown tick on the wire: %.1f (goal < 64); TCP segments per tick, both "
        "ways: %.2f\n",
        sh.ticks ? static_cast<double>(sh.tick_bytes) / static_cast<double>(sh.ticks) : 0.0,
        sh.ticks ? static_cast<double>(w.segments) / static_cast<double>(sh.ticks) : 0.0);
    std::printf(
        "page load to title (HTTP files + WebSocket + title screen): p50 %.2f ms, "
        "max %.2f ms (goal < 300 ms)\n",
        percentile(loads, 0.5), *std::max_element(loads.begin(), loads.end()));
    if (kill(server.pid, 0) != 0 || server.wait_exit(0ms)) {
        std::printf("FAILED: the server ended during the run\n");
        for (const std::string& line : log_news(log)) std::printf("  log: %s\n", line.c_str());
        return 1;
    }

    const bool folder_sound = check_folder(sh, folder, counter_before);
    bool sound = sh.failed == 0 && folder_sound;
    double last_write_ms = 0;
    for (const double ms : sh.write_ms) last_write_ms = std::max(last_write_ms, ms);
    const Clock::time_point released{Clock::duration(sh.released.load())};
    if (projector_shown == Clock::time_point{}) {
        sound = false;
        std::printf("projector: /scores.json never showed the new list\n");
    } else {
        // The list took its last change after the last keys, so this bounds the projector's lag.
        std::printf(
            "projector: /scores.json showed the new list %.0f ms after the last keys "
            "(goal < 2000 ms)\n",
            ms_between(released, projector_shown));
    }
    std::printf(
        "end-of-game writes, %zu games ending at once (last key to the screen after "
        "them): p50 %.0f ms, all within %.0f ms (goal: all within 500 ms)\n",
        sh.write_ms.size(), percentile(sh.write_ms, 0.5), last_write_ms);
    if (!sound) {
        std::printf("FAILED: a check above did not hold\n");
        for (const std::string& line : log_news(log)) std::printf("  log: %s\n", line.c_str());
    }
    return sound ? 0 : 1;
}
