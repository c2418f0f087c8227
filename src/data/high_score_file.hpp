// The high-score list: its entries, the table the whole run shares, and the file that keeps it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_lock.hpp"

namespace quarn {

struct HighScoreEntry {
    std::string name;
    std::string date;
    float score = 0;
    friend bool operator==(const HighScoreEntry&, const HighScoreEntry&) = default;
};

inline constexpr int high_score_positions = 20;
// Records the list keeps after every rewrite: the ten shown and the best one not shown.
inline constexpr int high_scores_kept = 11;

// The qualification load spells the file one way, the other operations another; both reach
// the same file, even when both spellings exist.
inline constexpr std::string_view high_score_file = "TOP.DAT";

// Far above any list: the game keeps 11 entries, and 1 MiB holds some 40 000. Lower than other
// data files' limit, as the server reads the list for its projector while every game waits:
// a list at this size takes it about 30 ms.
inline constexpr std::size_t high_score_file_limit = std::size_t{1} << 20;
inline constexpr std::string_view high_score_file_alt = "Top.Dat";

struct HighScoreTable {
    // Positions 1 to 20 are entries[0] to entries[19]. A hand-edited file with more records
    // makes the table grow to hold them all.
    std::vector<HighScoreEntry> entries = std::vector<HighScoreEntry>(high_score_positions);

    HighScoreEntry& at(int position) { return entries[static_cast<std::size_t>(position - 1)]; }
    const HighScoreEntry& at(int position) const {
        return entries[static_cast<std::size_t>(position - 1)];
    }
};

// True when one of positions 1 to 10 holds a score below the candidate's.
bool qualifies(const HighScoreTable& table, float score);
// Positions 1 to n, highest score first; equal scores keep their order.
void sort_high_scores(HighScoreTable& table, int n);
// A new entry as the game enters it, for a list kept elsewhere than in its file: added after
// positions 1 to n (n grows by one), sorted with the list's rule, so that it stands after every
// entry scoring as high. Gives its place.
int enter_high_score(HighScoreTable& table, int& n, const HighScoreEntry& entry);

// Reads every record of the file into positions 1 to n, file order; every later position
// holds the empty entry. Gives n. A missing or unreadable file ends the program.
int load_high_scores(HighScoreTable& table, const std::filesystem::path& folder,
                     std::string_view file_name);
// The same, but a missing file is an empty list (0): the first qualifying score creates it.
int load_high_scores_if_any(HighScoreTable& table, const std::filesystem::path& folder,
                            std::string_view file_name);
// Adds one record at the end of the file, creating it when missing. `cancel` ends a wait for
// the file's lock.
void append_high_score(const std::filesystem::path& folder, std::string_view name,
                       std::string_view date, float score, const Cancel* cancel = nullptr);
// Replaces the file with positions 1 to `kept` (11 after a game); the old list stays whole
// until the new one is in. Nothing is written when the file holds just that already (another
// game that ended meanwhile wrote it). `context.held` is the file's lock when the caller holds
// it from the reload on.
void rewrite_high_scores(const HighScoreTable& table, const std::filesystem::path& folder,
                         const WriteContext& context = {}, int kept = high_scores_kept);

// A text as the file stores it: a double quote would end the field early on reading, so it
// is kept as an apostrophe.
std::string stored_text(std::string_view text);

}  // namespace quarn
