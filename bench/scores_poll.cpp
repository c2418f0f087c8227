// The projector's poll of /scores.json against a running server: the round trip and the
// server's own CPU time per poll, with the list unchanged (served from the server's cache, a
// stat and no read) and with the list's file touched before every poll (read again each time).
//
//   scores_poll PROGRAM FOLDER [POLLS]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>

#include "serve/web_client.hpp"

using namespace quarn::web_client;
using Clock = std::chrono::steady_clock;

namespace {

// The server's user and system time so far, in microseconds.
double cpu_us(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return 1e6 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void measure(const char* what, Server& server, const std::string& list, int polls, bool touch) {
    std::vector<double> rounds;
    const double cpu_before = cpu_us(server.pid);
    for (int i = 0; i < polls; ++i) {
        if (touch) utimensat(AT_FDCWD, list.c_str(), nullptr, 0);
        const auto start = Clock::now();
        const Reply r = request(server.port, "/scores.json");
        rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (r.status != 200 || r.body.find("\"places\":[[1,") == std::string::npos) {
            std::fprintf(stderr, "scores_poll: unexpected reply %d %s\n", r.status, r.body.c_str());
            std::exit(1);
        }
    }
    const double cpu = (cpu_us(server.pid) - cpu_before) / polls;
    std::sort(rounds.begin(), rounds.end());
    const double mean = std::accumulate(rounds.begin(), rounds.end(), 0.0) / polls;
    std::printf("%-34s round trip mean %6.0f us, p99 %6.0f us; server CPU %5.1f us per poll\n",
                what, mean, rounds[static_cast<std::size_t>(polls * 99 / 100)], cpu);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scores_poll PROGRAM FOLDER [POLLS]\n");
        return 2;
    }
    const std::string folder = argv[2];
    const int polls = argc > 3 ? std::max(100, std::atoi(argv[3])) : 2000;
    const std::string list = folder + "/TOP.DAT";
    {
        std::ofstream out(list, std::ios::binary | std::ios::trunc);
        for (int i = 1; i <= 11; ++i)
            out << "\"PLAYER " << i << "\",\"12-24-26\"," << 1000 - i * 10 << "\r\n";
    }
    chmod(list.c_str(), 0666);
    std::vector<std::string> args = {"--serve", "127.0.0.1:0", "--folder", folder};
    if (geteuid() == 0) args.insert(args.end(), {"--user", "nobody"});
    Server server(argv[1], args);
    if (server.port == 0) {
        std::fprintf(stderr, "scores_poll: the server did not start\n");
        return 1;
    }
    std::printf("%d polls of /scores.json, one connection each, an 11-record list\n", polls);
    measure("list unchanged (cached):", server, list, polls, false);
    measure("list touched before each poll:", server, list, polls, true);
    return 0;
}
