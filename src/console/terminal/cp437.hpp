// The glyphs of the 256 code page 437 character codes: Unicode for UTF-8 terminals, and a
// plain ASCII stand-in for terminals whose locale cannot show them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quarn {

extern const std::array<char32_t, 256> cp437_unicode;
extern const std::array<char, 256> cp437_ascii;

// The code whose glyph is u, for keys typed as Unicode characters; none when no code has it.
std::optional<std::uint8_t> cp437_code_of(char32_t u);

}  // namespace quarn
