// The hand-over of a data file's lock: N processes add one run counter each, half of them as
// served games starting together claim one, half as terminal games ending together append
// theirs, and the time from the moment they may go until the last is done. Two
// starts: all let go at once, and all already waiting for a lock another game holds, which is
// then let go. Each figure is the median (and the slowest) of a few rounds; every round checks
// that the file gained exactly N whole records counting up by one. Built and run by
// bench/lock_handover.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/fatal_error.hpp"
#include "data/file_lock.hpp"
#include "data/run_counter.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One round: the time until all `n` appends are done, in milliseconds; negative when one
// failed or the file is not what they should have made of it.
double round_of(const std::filesystem::path& folder, int n, bool held_first) {
    std::ofstream(folder / "QDNUM.DAT", std::ios::binary | std::ios::trunc) << "0\r\n";
    // Another game holds the lock, from a process of its own (a lock held here would be
    // inherited by every child forked below, and never let go).
    int hold[2] = {-1, -1}, held[2] = {-1, -1};
    pid_t holder = -1;
    if (held_first) {
        if (::pipe(hold) != 0 || ::pipe(held) != 0) return -1;
        holder = ::fork();
        if (holder == 0) {
            ::close(hold[1]);
            const quarn::FileLock lock(folder / "QDNUM.DAT", "holding");
            char c;
            if (::write(held[1], "h", 1) != 1 || ::read(hold[0], &c, 1) != 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(hold[0]);
        ::close(held[1]);
        char c;
        if (holder < 0 || ::read(held[0], &c, 1) != 1) return -1;
        ::close(held[0]);
    }
    int go[2], ready[2];
    if (::pipe(go) != 0 || ::pipe(ready) != 0) return -1;
    std::vector<pid_t> games;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            ::close(ready[0]);
            if (held_first) ::close(hold[1]);
            if (::write(ready[1], "r", 1) != 1) ::_exit(2);
            char c;
            if (!held_first && ::read(go[0], &c, 1) != 0) ::_exit(2);
            try {
                if (i % 2 == 0)
                    (void)quarn::claim_run_counter(folder);
                else
                    quarn::save_run_counter(folder, 1);
            } catch (const quarn::FatalError& e) {
                std::fprintf(stderr, "lock_handover: %s\n", e.text().c_str());
                ::_exit(1);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        if (pid < 0) return -1;
        games.push_back(pid);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c;
    for (int i = 0; i < n; ++i)
        if (::read(ready[0], &c, 1) != 1) return -1;
    ::close(ready[0]);
    if (held_first) ::usleep(200'000);  // every one of them in its wait
    const auto t0 = clock_type::now();
    ::close(held_first ? hold[1] : go[1]);
    bool ok = true;
    for (const pid_t pid : games) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const double ms = ms_since(t0);
    if (held_first) {
        ::close(go[1]);
        ::waitpid(holder, nullptr, 0);
    }
    std::string want;
    for (int i = 0; i <= n; ++i) want += std::to_string(i) + "\r\n";
    return ok && read_all(folder / "QDNUM.DAT") == want ? ms : -1;
}

void report(const std::filesystem::path& folder, int n, bool held_first, int rounds) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const double t = round_of(folder, n, held_first);
        if (t < 0) {
            std::printf("%d appends (%s): FAILED: a process failed or the file is wrong\n", n,
                        held_first ? "all waiting for a held lock" : "all let go at once");
            std::exit(1);
        }
        ms.push_back(t);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "%d claims and appends of the run counter, %s: all done in %.1f ms (median of %d; "
        "slowest %.1f ms)\n",
        n, held_first ? "all waiting for a held lock" : "all let go at once", ms[ms.size() / 2],
        rounds, ms.back());
}

double load_average() {
    double load = -1;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes.push_back(100);
    std::string name = (std::filesystem::temp_directory_path() / "quarn-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("lock_handover");
        return 1;
    }
    const std::filesystem::path folder = name;
    constexpr int rounds = 5;
    for (const int n : sizes) {
        if (n < 1) continue;
        std::printf("(load average %.2f)\n", load_average());
        report(folder, n, false, rounds);
        report(folder, n, true, rounds);
    }
    std::filesystem::remove_all(folder);
}
