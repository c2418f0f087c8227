// The translation a playing folder plays in: the supplied verse banks, one for each Bible the
// players may hold, the banks the builder makes from installed Bible modules, and the command
// that makes one of them the folder's Quarn.Dat.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/playing_folder.hpp"

namespace quarn {

struct Translation {
    const char* key;        // what follows --translation, in lower case
    const char* name;       // as the instructions page names it
    const char* bank_file;  // the supplied bank, in the folder of the supplied data files
    const char* language;   // the language of its references and words
};

// Seeding copies the supplied Quarn.Dat, so the New International Version is where every new
// folder starts.
inline constexpr Translation translations[] = {
    {"kjv", "King James Version", "Quarn-KJV.Dat", "en"},
    {"niv", "New International Version", "Quarn.Dat", "en"},
    {"web", "World English Bible", "Quarn-WEB.Dat", "en"},
    {"rv1909", "Reina-Valera 1909", "Quarn-RV1909.Dat", "es"},
};

// An installed Bible module the bank builder, quarn-bank, can make a bank from.
struct BibleModule {
    std::string name;  // "engWEB2015eb"
    std::string language;
    std::string description;
};

// The translation of that key in any letter case; nullptr when there is none.
const Translation* find_translation(std::string_view key);

// "kjv (King James Version) and niv (New International Version)", then the installed modules.
std::string known_translations(const std::vector<BibleModule>& modules = {});

// The bank builder: beside the program, else where it is installed; nothing when neither.
std::optional<std::filesystem::path> bank_builder();

// The installed Bible modules as the builder lists them; none without a builder.
std::vector<BibleModule> installed_modules();

// Whether a and b are the same but for the letter case of a to z.
bool same_in_any_case(std::string_view a, std::string_view b);

// The module of that name in any letter case; nullptr when there is none.
const BibleModule* find_module(const std::vector<BibleModule>& modules, std::string_view name);

// The lines of --translation list: each supplied bank, then each installed module, with its
// language and description.
std::string translation_list(const std::vector<BibleModule>& modules);

// Makes the bank the builder makes of `module` the Quarn.Dat of `folder`, as choose_translation
// does; the builder's own messages reach standard error. Throws FolderError when no bank is made.
std::string choose_module_translation(const PlayingFolder& folder, const BibleModule& module,
                                      const std::optional<std::filesystem::path>& supplied);

// Makes the supplied bank of `t` the Quarn.Dat of `folder`, all or nothing, under the file's
// lock; a folder the game seeds is made and seeded first. A Quarn.Dat that is byte for byte
// none of the supplied banks, nor the bank the builder makes again of the installed module its
// name record names, is first kept as Quarn.Dat.bak, or Quarn.Dat.bak.1, .2, ... when that
// is taken. The run counter and the high-score list are left as they are. Gives the line that
// says what was done. Throws FolderError when the supplied bank cannot be had or the folder
// made, FatalError when the folder's Quarn.Dat cannot be read or written.
std::string choose_translation(const PlayingFolder& folder, const Translation& t,
                               const std::optional<std::filesystem::path>& supplied);

}  // namespace quarn
