// The high-score list at sizes a hand-edited TOP.DAT may reach: the time to load, sort and
// rewrite lists of 1 000, 10 000 and 100 000 entries (goal: under 0.2 s at 100 000), and the
// whole end of a game whose score makes such a list, as the game's own steps do it: the
// qualification read, the append of the new entry, then the list step's reload, sort, show
// and rewrite. Each figure is the median of a few runs on a fresh copy of the file. Built and
// run by bench/high_scores.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/scripted_platform.hpp"
#include "data/high_score_file.hpp"
#include "game/game.hpp"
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

void write_list(const std::filesystem::path& folder, const std::string& bytes) {
    std::ofstream(folder / "TOP.DAT", std::ios::binary | std::ios::trunc) << bytes;
}

void load_sort_rewrite(const std::filesystem::path& folder, int n, int runs) {
    const std::string bytes = list_of(n);
    std::vector<double> load, sort, rewrite, total;
    for (int r = 0; r < runs; ++r) {
        write_list(folder, bytes);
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

// A score above every other makes the list; its entry is typed, so only the files are timed.
void end_of_qualifying_game(const std::filesystem::path& folder, int n, int runs) {
    const std::string bytes = list_of(n);
    std::vector<double> read, append, list, total;
    for (int r = 0; r < runs; ++r) {
        write_list(folder, bytes);
        quarn::ScriptedPlatform platform;
        quarn::Console con(platform);
        quarn::Game g(con, folder);
        const float score = 2000;
        const auto t0 = clock_type::now();
        quarn::load_high_scores(g.high_scores, folder, quarn::high_score_file);
        if (!quarn::qualifies(g.high_scores, score)) std::abort();
        read.push_back(ms_since(t0));
        const auto t1 = clock_type::now();
        quarn::append_high_score(folder, "NEW", "01-01-93", score);
        append.push_back(ms_since(t1));
        const auto t2 = clock_type::now();
        quarn::show_high_score_list(g);
        list.push_back(ms_since(t2));
        total.push_back(ms_since(t0));
        if (g.high_scores.at(1).name != "NEW") std::abort();
    }
    std::printf(
        "%7d entries, the end of a qualifying game: %8.2f ms (qualification read %.2f, "
        "append %.2f, reload, sort, show and rewrite %.2f, median of %d)\n",
        n, median(total), median(read), median(append), median(list), runs);
}

}  // namespace

int main() {
    std::string name = (std::filesystem::temp_directory_path() / "quarn-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("high_scores: mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = name;
    constexpr int runs = 5;
    for (const int n : {1'000, 10'000, 100'000}) load_sort_rewrite(folder, n, runs);
    end_of_qualifying_game(folder, 100'000, runs);
    std::filesystem::remove_all(folder);
}
