// Making a verse bank from an installed Bible module of the SWORD library: the references of
// the supplied bank in the module's own language, each verse's first word by the printed
// page's rule, and the name record. Only this program links the library; the game runs it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace quarn {

// One verse of the bank being followed: its id and its reference in English.
struct BankVerse {
    int id = 0;
    std::string reference;  // "Genesis 1:1", "Song of Songs 2:4", "1 Thess 5:17"
};

struct BibleModule {
    std::string name;         // "engWEB2015eb"
    std::string language;     // "en"
    std::string description;  // "World English Bible with Deuterocanon"
};

struct MadeBank {
    std::string bytes;                  // the whole file; empty when anything was refused
    std::vector<std::string> refusals;  // "Psalm 23:1: why", one a verse, in bank order
    std::vector<std::string> notes;     // verses the bank holds that one mode cannot judge
    std::string summary;  // what the refusals come to, when it is one thing ("the module lacks...")
    bool locked = false;  // the module is enciphered and its key is not given: nothing was read
};

// A module name no installed Bible module has.
struct UnknownModule : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The Bible modules the library finds (its own folders, ~/.sword, SWORD_PATH), by name.
std::vector<BibleModule> bible_modules();

// The bank of `module` over `verses`, its name record 0,"description","short_name"; throws
// UnknownModule when no Bible module has that name.
MadeBank make_bank(const std::string& module, const std::vector<BankVerse>& verses,
                   const std::string& short_name);

// The longest answers the one-player and the two-player entry hand to the judge.
inline constexpr std::size_t one_player_answer = 19;
inline constexpr std::size_t two_player_answer = 14;

// The longest reference that fits the drill screens of both modes.
inline constexpr std::size_t reference_cells = 19;

}  // namespace quarn
