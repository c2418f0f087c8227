// Line entry: the console's line editor and the one-item text read on top of it.
#pragma once

#include <string>
#include <string_view>

#include "console/console.hpp"

namespace quarn {

// Prints the prompt at the cursor, lets the player type and edit one line, ends on Enter.
// Ctrl+C ends the program (throws ProgramEnd) after its break report.
std::string read_line(Console& c, std::string_view prompt);
// read_line taken as one text item; refused lines give "Redo from start" and ask again.
std::string input_text(Console& c, std::string_view prompt);

}  // namespace quarn
