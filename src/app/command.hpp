// The program's command line carried out: help, version, the high-score list and the choice of
// translation on standard output, or the game itself in the chosen playing folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quarn {

// Exit statuses besides 0 and the game's own.
inline constexpr int status_folder_failed = 1;  // the playing folder or its list failed
inline constexpr int status_usage = 2;          // a mistake on the command line

// Carries out the arguments; `play` runs the game in the playing folder and gives its status.
// `start` is the folder the program was started in. Without a terminal to play in, nothing is
// made or seeded for a game: `play` is called all the same, to say so. --translation needs no
// terminal.
// --serve is handed to `serve` with the options and a chooser of the playing folder (made and
// seeded as for a game), which it calls once it runs as the user it serves as; the chooser
// gives none when it has said on `err` why there is no folder.
struct Options;
using PlayingFolderChooser = std::function<std::optional<std::filesystem::path>()>;
using ServeCommand = std::function<int(const Options&, const PlayingFolderChooser&)>;
int run_command(int argc, char* const argv[], const std::filesystem::path& start, bool has_terminal,
                std::ostream& out, std::ostream& err,
                const std::function<int(const std::filesystem::path&)>& play,
                const ServeCommand& serve = nullptr);

// The places of the list the game shows.
inline constexpr int high_score_places_shown = 10;

// One place of the list: the name and date as the file keeps them (code page 437 bytes; --scores
// puts the name in capitals, as the game's list screen does, the projector shows it as typed),
// and the score as the data files write it.
struct HighScoreRow {
    int place = 0;
    std::string name, date, score;
};
struct HighScoreEntry;
HighScoreRow high_score_row(int place, const HighScoreEntry& entry);
// The places shown, best first, wholly empty entries left out; a missing list has none. A list
// that cannot be read ends with its FatalError.
std::vector<HighScoreRow> high_score_rows(const std::filesystem::path& folder);
// The same of a list already read (positions 1 to n), which it sorts.
struct HighScoreTable;
std::vector<HighScoreRow> high_score_rows(HighScoreTable& table, int n);

// The list as the game shows it, best first, as a plain table; entries that are wholly empty
// are left out, so a new list prints only the heading.
void print_high_scores(std::ostream& out, const std::filesystem::path& folder);
void print_high_scores(std::ostream& out, const std::vector<HighScoreRow>& rows);

}  // namespace quarn
