// The translation a playing folder plays in: the supplied verse banks, one for each Bible the
// players may hold, and the command that makes one of them the folder's Quarn.Dat.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/playing_folder.hpp"

namespace quarn {

struct Translation {
    const char* key;        // what follows --translation, in lower case
    const char* name;       // as the instructions page names it
    const char* bank_file;  // the supplied bank, in the folder of the supplied data files
};

// Seeding copies the supplied Quarn.Dat, so the New International Version is where every new
// folder starts.
inline constexpr Translation translations[] = {
    {"kjv", "King James Version", "Quarn-KJV.Dat"},
    {"niv", "New International Version", "Quarn.Dat"},
};

// The translation of that key in any letter case; nullptr when there is none.
const Translation* find_translation(std::string_view key);

// "kjv (King James Version) and niv (New International Version)".
std::string known_translations();

// Makes the supplied bank of `t` the Quarn.Dat of `folder`, all or nothing, under the file's
// lock; a folder the game seeds is made and seeded first. A Quarn.Dat that is byte for byte
// neither supplied bank is first kept as Quarn.Dat.bak, or Quarn.Dat.bak.1, .2, ... when that
// is taken. The run counter and the high-score list are left as they are. Gives the line that
// says what was done. Throws FolderError when the supplied bank cannot be had or the folder
// made, FatalError when the folder's Quarn.Dat cannot be read or written.
std::string choose_translation(const PlayingFolder& folder, const Translation& t,
                               const std::optional<std::filesystem::path>& supplied);

}  // namespace quarn
