// What bench/serve.cpp and bench/serve_live.cpp share: the server started for a class, the
// verse bank's answers, a page that waits for text and times a key to the screen, and the
// readings of /proc and of the figures.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "serve/web_client.hpp"

namespace quarn::bench {

using namespace quarn::web_client;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The process's time on a CPU so far, in ns.
inline long long cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

inline long long pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pss:", 0) == 0) return std::atoll(line.c_str() + 4);
    return 0;
}

// A line "Name: N kB" of /proc/PID/status, in KB.
inline long long status_kb(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return std::atoll(line.c_str() + name.size() + 1);
    return 0;
}

inline double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

// By nearest rank.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

inline double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The server for a class of `players` on a free loopback port, playing in `folder`, its log
// in `log`; as nobody when started as root, as the service runs.
inline std::vector<std::string> class_server_args(const std::string& folder, int players) {
    std::vector<std::string> args = {"--serve", "127.0.0.1:0",   "--folder",
                                     folder,    "--max-players", std::to_string(players + 10)};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    return args;
}

// The log's lines that are not routine (notices, warnings, errors), at most `most`: what a
// failed run shows of the server's side.
inline std::vector<std::string> log_news(const std::string& log, std::size_t most = 20) {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(" info: ") == std::string::npos &&
            line.find(" notice: ") == std::string::npos)
            out.push_back(line);
    if (out.size() > most) out.erase(out.begin(), out.end() - static_cast<long>(most));
    return out;
}

// A page's side of one game: its connection, the screen's text as the page keeps it, and
// where it stands, for a failure's report.
struct BenchPage {
    Player p;
    PageText text;
    std::string stage = "joining";
    std::chrono::milliseconds limit = receive_limit;  // the longest wait for a message

    // The next message applied; false once the connection has ended or gone quiet.
    bool next() {
        const std::string m = p.next(limit);
        if (m.empty()) return false;
        text.apply(m);
        return true;
    }
    // Reads until the text stands at row, col; false if the connection ends first.
    bool wait_for(int r, int c, const std::string& want) {
        stage = "waiting for \"" + want + "\"";
        while (!text.shows(r, c, want))
            if (!next()) return false;
        return true;
    }
    // The number printed at row r from column c (as the game prints one: a sign place first).
    int number_at(int r, int c) const { return std::atoi(text.at(r, c, 6).c_str()); }

    // One typed key and the time until the screen shows it (a cell that becomes that letter),
    // in ms; none if the connection ends first.
    std::optional<double> type(char ch) {
        const PageText before = text;
        const auto shown = [&] {
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 40; ++c)
                    if (text.rows[r][c] != before.rows[r][c] &&
                        std::toupper(static_cast<unsigned char>(text.rows[r][c])) ==
                            std::toupper(static_cast<unsigned char>(ch)))
                        return true;
            return false;
        };
        const auto start = Clock::now();
        p.key(false, static_cast<unsigned char>(ch));
        while (!shown())
            if (!next()) return std::nullopt;
        return ms_between(start, Clock::now());
    }
};

}  // namespace quarn::bench
