// Line entry: the console's line editor and the one-item text read on top of it.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace quarn {

// The most a line holds.
inline constexpr std::size_t max_line = 255;

// Prints the prompt at the cursor, lets the player type and edit one line of at most `longest`
// characters (past that a character beeps), ends on Enter. A paste fills the line.
// Ctrl+C ends the program (throws ProgramEnd) after its break report.
std::string read_line(Console& c, std::string_view prompt, std::size_t longest = max_line);
// read_line taken as one text item; refused lines give "Redo from start" and ask again.
std::string input_text(Console& c, std::string_view prompt, std::size_t longest = max_line);

}  // namespace quarn
