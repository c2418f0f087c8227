// The high-score list at sizes a hand-edited TOP.DAT may reach: the time to load, sort and
// rewrite lists of 1 000, 10 000 and 100 000 entries (goal: under 0.2 s at 100 000). Each
// figure is the median of a few runs on a fresh copy of the file; built and run by
// bench/high_scores.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/high_score_file.hpp"
#include "scores/high_score_steps.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// n records as a game writes them, the scores in no order and with many ties.
std::string list_of(int n) {
    std::string out;
    unsigned state = 12345;
    for (int i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        out += "\"player " + std::to_string(i) + "\",\"01-01-93\"," +
               std::to_string((state >> 8) % 1011) + "\r\n";
    }
    return out;
}

}  // namespace

int main() {
    std::string name = (std::filesystem::temp_directory_path() / "quarn-bench-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(name.data());
    constexpr int runs = 5;
    for (const int n : {1'000, 10'000, 100'000}) {
        const std::string bytes = list_of(n);
        std::vector<double> load, sort, rewrite, total;
        for (int r = 0; r < runs; ++r) {
            std::ofstream(folder / "TOP.DAT", std::ios::binary | std::ios::trunc) << bytes;
            quarn::HighScoreTable table;
            const auto t0 = clock_type::now();
            const int loaded = quarn::load_high_scores(table, folder, "Top.Dat");
            load.push_back(ms_since(t0));
            const auto t1 = clock_type::now();
            quarn::sort_high_scores(table, loaded);
            sort.push_back(ms_since(t1));
            const auto t2 = clock_type::now();
            quarn::rewrite_high_scores(table, folder);
            rewrite.push_back(ms_since(t2));
            total.push_back(ms_since(t0));
        }
        std::printf("%7d entries: %8.2f ms (load %.2f, sort %.2f, rewrite %.2f, median of %d)\n", n,
                    median(total), median(load), median(sort), median(rewrite), runs);
    }
    std::filesystem::remove_all(folder);
}
