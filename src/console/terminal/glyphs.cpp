/*
 * Fills a table with one-byte ASCII strings, then for UTF-8 overwrites the entries whose glyph
 * takes exactly one column.
 */
#include "console/terminal/glyphs.hpp"

#include <cwchar>

#include "base/utf8.hpp"
#include "console/cp437.hpp"

namespace quarn {

GlyphTable ascii_glyphs() {
    GlyphTable glyphs;
    for (std::size_t code = 0; code < glyphs.size(); ++code)
        glyphs[code] = std::string(1, cp437_ascii[code]);
    return glyphs;
}

GlyphTable terminal_glyphs(bool utf8) {
    GlyphTable glyphs = ascii_glyphs();
    if (!utf8) return glyphs;
    for (std::size_t code = 0; code < glyphs.size(); ++code) {
        const char32_t u = cp437_unicode[code];
        // A width of -1 (unprintable in this locale) or 2 keeps the ASCII byte, as the renderer
        // advances one column per cell.
        if (wcwidth(static_cast<wchar_t>(u)) != 1) continue;
        glyphs[code].clear();
        append_utf8(glyphs[code], u);
    }
    return glyphs;
}

}  // namespace quarn
