// The glyphs of the 256 code page 437 character codes: Unicode for UTF-8 terminals, and a
// plain ASCII stand-in for terminals whose locale cannot show them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

extern const std::array<char32_t, 256> cp437_unicode;
extern const std::array<char, 256> cp437_ascii;

// The code of a typed character: the printable code (32-126, 128-255) whose glyph is u; none
// when only a control code has that glyph, or no code at all.
std::optional<std::uint8_t> cp437_typed_code(char32_t u);

// The code for a typed character the code page lacks: a Latin letter as its letter without the
// accent (Á A, ã a, ł l), the typographic apostrophes as ' ; none for anything else.
std::optional<std::uint8_t> cp437_nearest_code(char32_t u);

// A joining name in code page 437 as the game's screens and the list keep names: a character
// the code page lacks becomes '?'.
std::string cp437_name(std::string_view utf8);

}  // namespace quarn
