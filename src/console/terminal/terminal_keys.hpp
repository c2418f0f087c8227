// The key sequences the terminal's terminfo entry names, for the key decoder.
#pragma once

#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace quarn {

// The sequences of the keys the game knows, as this terminal's entry gives them. Needs the
// terminal set up (curses started).
std::vector<KeySequence> terminfo_sequences();

}  // namespace quarn
