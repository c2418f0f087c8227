/*
 * Checks how a PC attribute byte becomes the Pen a terminal draws with, and how the terminal's
 * abilities choose the colour mode that pen_for works in. The first test goes through the sixteen
 * colours in both colour modes; the second covers the choice of mode and the pens used when there
 * are no colours.
 */
#include "console/terminal/colour_mapping.hpp"

#include <gtest/gtest.h>

#include "console/palette.hpp"

namespace quarn {
namespace {

TEST(ColourMapping, PcColoursAreTheTerminalsInItsOwnOrder) {
    // The PC counts blue, green, cyan, red; the terminal red, green, yellow, blue.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int fg = colour::black; fg <= colour::white; ++fg) {
        SCOPED_TRACE(fg);
        const Pen sixteen = pen_for(ColourMode::sixteen, true, static_cast<std::uint8_t>(fg));
        EXPECT_EQ(sixteen.fg, ansi[fg]);
        const Pen eight = pen_for(ColourMode::eight_bold, true, static_cast<std::uint8_t>(fg));
        // With eight colours the bright half shares the numbers of the dark half and is told apart
        // by bold: light red, PC colour 12, is 9 among sixteen but 1 with bold here.
        EXPECT_EQ(eight.fg, ansi[fg] % 8);
        EXPECT_EQ(eight.bold, fg >= colour::dark_grey);
        // The background takes the same order, from the dark eight only.
        const Pen bg = pen_for(ColourMode::sixteen, true, static_cast<std::uint8_t>(fg << 4));
        EXPECT_EQ(bg.bg, ansi[fg % 8]);
    }
}

TEST(ColourMapping, ModesAndPensWithoutColours) {
    struct Case {
        const char* name;
        int colours;
        bool can_set;
        ColourMode mode;
    };
    // The number alone is not enough: without strings to set colours, even 256 of them give the
    // mode none.
    const Case modes[] = {
        {"256 colours", 256, true, ColourMode::sixteen},
        {"16 colours", 16, true, ColourMode::sixteen},
        {"8 colours", 8, true, ColourMode::eight_bold},
        {"2 colours", 2, true, ColourMode::none},
        {"no number", -1, true, ColourMode::none},
        {"a number but no strings", 256, false, ColourMode::none},
    };
    for (const Case& c : modes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colour_mode(c.colours, c.can_set), c.mode);
    }

    struct PenCase {
        const char* name;
        int fg, bg;
        bool can_blink;
        // Fields a case does not name keep their defaults, so the comparison also fails on an
        // effect that should not be there.
        Pen pen;
    };
    const PenCase pens[] = {
        {"light on dark stays normal", colour::light_grey, colour::black, true, {}},
        {"bright is bold", colour::white, colour::black, true, {.bold = true}},
        {"a coloured background is reversed", colour::black, colour::cyan, true, {.reverse = true}},
        {"the same colour twice hides the glyph",
         colour::red,
         colour::red,
         true,
         {.reverse = true, .hidden = true}},
        {"blinking blinks",
         colour::blink + colour::light_grey,
         colour::black,
         true,
         {.blink = true}},
        {"or is underlined where it cannot",
         colour::blink + colour::light_grey,
         colour::black,
         false,
         {.underline = true}},
    };
    for (const PenCase& c : pens) {
        SCOPED_TRACE(c.name);
        // Blinking is a flag above the four colour bits and has to be moved to the top bit:
        // blinking light grey on black becomes 0x87.
        const int attr = (c.fg & 15) | (c.fg & colour::blink ? 0x80 : 0) | (c.bg << 4);
        EXPECT_EQ(pen_for(ColourMode::none, c.can_blink, static_cast<std::uint8_t>(attr)), c.pen);
    }
}

}  // namespace
}  // namespace quarn
