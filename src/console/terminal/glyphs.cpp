#include "console/terminal/glyphs.hpp"

#include <cwchar>

#include "console/cp437.hpp"

namespace quarn {
namespace {

// Code page 437 has nothing beyond the Basic Multilingual Plane: three bytes at most.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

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
        if (wcwidth(static_cast<wchar_t>(u)) != 1) continue;
        glyphs[code].clear();
        append_utf8(glyphs[code], u);
    }
    return glyphs;
}

}  // namespace quarn
