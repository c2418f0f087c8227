// Where the game plays: the folder whose data files it reads and writes, and where the
// supplied copies of those files are found to seed a new one.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/supplied_files.hpp"

namespace quarn {

// A playing folder that cannot be named, made or seeded; what() is the line for the player.
struct FolderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when the folder holds any of the three data files, in any letter case.
bool holds_data_files(const std::filesystem::path& folder);

// $XDG_DATA_HOME/quarn-drill, or ~/.local/share/quarn-drill when that is unset or not an
// absolute path. Throws FolderError when HOME is needed and unset.
std::filesystem::path user_data_folder();

struct PlayingFolder {
    std::filesystem::path path;  // absolute
    // The game's own folder (the per-user one, or one named with --folder): made when missing
    // and given a copy of each supplied data file it lacks before the game starts.
    bool seeded = false;
};

// The rule: a folder named with --folder outright; else the starting folder when it holds
// any data file; else the per-user folder. Changes nothing on disk.
PlayingFolder choose_playing_folder(const std::optional<std::filesystem::path>& named,
                                    const std::filesystem::path& start);

// Makes the folder if needed and copies in each supplied data file it lacks; a file already
// there, in any letter case, is never overwritten, even by another copy of the game seeding
// at the same moment. A folder that already holds all three needs no supplied copies.
// Throws FolderError.
void seed_playing_folder(const std::filesystem::path& folder,
                         const std::optional<std::filesystem::path>& supplied);

// The supplied data files are every folder's source, shared by every user of an install, so
// the game never writes one: throws FolderError when `file`, or the file it links to, is in
// the supplied data folder (`supplied` or the compiled-in install folder). A file that cannot
// be looked up at all throws FatalError with `location`.
void refuse_supplied_file(const std::filesystem::path& file, const std::string& location,
                          const std::optional<std::filesystem::path>& supplied);

// The same for each data file of the folder the game is to play in; a file that cannot be
// looked up is left for the game to report when it gets there.
void refuse_supplied_files(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& supplied);

}  // namespace quarn
