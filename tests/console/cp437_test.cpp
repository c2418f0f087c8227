#include "console/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarn {
namespace {

TEST(Cp437, GlyphsAndAsciiStandInsOfTheCodesTheScreensUse) {
    struct Case {
        const char* name;
        int code;
        char32_t unicode;
        char ascii;
    };
    const Case cases[] = {
        {"blank code 0", 0, U' ', ' '},
        {"smiley", 1, U'\u263A', '@'},
        {"last control glyph", 31, U'\u25BC', 'v'},
        {"letter", 65, U'A', 'A'},
        {"house", 127, U'\u2302', '^'},
        {"accented letter", 130, U'\u00E9', 'e'},
        {"light shade", 176, U'\u2591', '#'},
        {"single vertical", 179, U'\u2502', '|'},
        {"double vertical", 186, U'\u2551', '|'},
        {"double top right", 187, U'\u2557', '+'},
        {"double bottom right", 188, U'\u255D', '+'},
        {"single horizontal", 196, U'\u2500', '-'},
        {"double bottom left", 200, U'\u255A', '+'},
        {"double top left", 201, U'\u2554', '+'},
        {"double horizontal", 205, U'\u2550', '='},
        {"full block", 219, U'\u2588', '#'},
        {"no-break space", 255, U'\u00A0', ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp437_unicode[c.code], c.unicode);
        EXPECT_EQ(cp437_ascii[c.code], c.ascii);
    }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndAPrintableStandIn) {
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows the same blank as code 32 and would count as a repeat.
    for (int code = 1; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(seen.insert(cp437_unicode[code]).second) << "glyph used twice";
        EXPECT_GE(cp437_ascii[code], ' ');
        EXPECT_LE(cp437_ascii[code], '~');
    }
}

TEST(Cp437, TypedCharactersMapBackToTheirPrintableCodes) {
    for (int code = 32; code < 256; ++code) {
        SCOPED_TRACE(code);
        // 127 lies among the printable codes but is a control code, so typing its house glyph is
        // not expected to give it.
        if (code == 127) continue;
        EXPECT_EQ(cp437_typed_code(cp437_unicode[code]), code);
    }
    EXPECT_EQ(cp437_typed_code(U'\u20AC'), std::nullopt);  // the euro sign has no code
}

TEST(CpName, JoiningNamesAsTheListKeepsThem) {
    EXPECT_EQ(cp437_name("Ann"), "Ann");
    EXPECT_EQ(cp437_name("Zo\u00eb"), "Zo\x89");
    // One question mark stands for each character, not for each of its three UTF-8 bytes.
    EXPECT_EQ(cp437_name("\u263a\u4e2d"), "??");  // a control code's glyph is never typed
}

}  // namespace
}  // namespace quarn
