// The results of a class's games: RESULTS.CSV, one line per finished game, in the CSV form
// spreadsheets read, for the teacher.
#pragma once

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/stop_signal.hpp"

namespace quarn {

inline constexpr std::string_view results_file = "RESULTS.CSV";

inline constexpr std::string_view results_header =
    "time,joining name,players,player 1,player 2,score 1,score 2,right 1,right 2,entered list,"
    "live drill,drills";

// One finished game. Every text is UTF-8.
struct GameResult {
    std::time_t time = 0;
    std::string joining_name;
    int players = 1;                   // 1 or 2
    std::array<std::string, 2> names;  // as typed at two-player set-up; empty for one player
    std::array<float, 2> scores{};     // the second only for two players
    std::array<int, 2> right{};        // drills answered right, per player
    bool entered_list = false;
    int live_drills = 0;  // a live drill's player: its drill count; 0 for a game of one's own
};

// A text cell: quoted, its quotes doubled, when it holds a comma, a double quote, CR or LF; a
// text starting with = + - or @ gets an apostrophe first, so no spreadsheet reads a formula.
std::string csv_text(std::string_view text);

// `t` in local time with its offset: "2026-12-23T14:05:09+01:00".
std::string iso_local_time(std::time_t t);

// The record's line, CR LF included.
std::string result_line(const GameResult& result);

// Appends `result` to RESULTS.CSV in `folder`, creating it with the header line when missing,
// under the file's lock: the whole line in one write, and a write that fails part-way cut back
// off, so the file holds whole lines whatever happens. A failure is the fatal error naming its
// cause. `cancel` ends a wait for the lock.
void append_result(const std::filesystem::path& folder, const GameResult& result,
                   const Cancel* cancel = nullptr);

}  // namespace quarn
