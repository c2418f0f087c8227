// Keys as the terminal sends them, decoded into the PC's character and scan codes.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "console/key.hpp"

namespace quarn {

struct KeyDecoder {
    // Curses codes found at run time (terminfo entries and the sequences defined for them).
    std::vector<std::pair<int, Key>> runtime;
};

// Looks up the keys that have no fixed curses code and defines their usual xterm sequences
// where the terminal's entry lacks them. Needs the curses screen set up.
KeyDecoder make_key_decoder();

// The key of one input from wget_wch; none for inputs that are no key (a resize, a character
// the code page lacks).
std::optional<Key> decode_key(const KeyDecoder& d, bool function_key, unsigned value);

}  // namespace quarn
