// The bytes a terminal is sent to show each code page 437 character code: its Unicode glyph in
// UTF-8 where the terminal's locale can show it in one cell, else the code's ASCII stand-in.
#pragma once

#include <array>
#include <string>

namespace quarn {

using GlyphTable = std::array<std::string, 256>;

// Needs the terminal's locale set (wcwidth says which glyphs it shows in one cell).
GlyphTable terminal_glyphs(bool utf8);

// The ASCII stand-ins alone, for terminals without UTF-8.
GlyphTable ascii_glyphs();

}  // namespace quarn
