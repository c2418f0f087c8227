/*
 * Turns an attribute byte into a pen, in the mode that colour_mode() picks from the terminal's
 * abilities. For 0x1E, yellow on blue, sixteen colours give foreground 11 and background 4; eight
 * give a bold 3 on 4; none gives bold and reverse.
 */
#include "console/terminal/colour_mapping.hpp"

#include "console/palette.hpp"

namespace quarn {
namespace {

// The terminal's (ANSI) number of a PC colour 0-7: the PC counts blue before red.
int ansi_colour(int pc) {
    // The mask drops the bright bit, so light red (12) maps like red (4), to 1; callers add the
    // brightness themselves.
    switch (pc & 7) {
        case colour::black:
            return 0;
        case colour::red:
            return 1;
        case colour::green:
            return 2;
        case colour::brown:
            return 3;
        case colour::blue:
            return 4;
        case colour::magenta:
            return 5;
        case colour::cyan:
            return 6;
        default:
            return 7;  // colour::light_grey
    }
}

bool is_bright(int fg) {
    return fg >= colour::dark_grey;
}

}  // namespace

ColourMode colour_mode(int colours, bool can_set_colours) {
    if (!can_set_colours) return ColourMode::none;
    if (colours >= 16) return ColourMode::sixteen;
    if (colours >= 8) return ColourMode::eight_bold;
    return ColourMode::none;
}

bool same_modes(const Pen& a, const Pen& b) {
    return a.bold == b.bold && a.blink == b.blink && a.underline == b.underline &&
           a.reverse == b.reverse;
}

Pen pen_for(ColourMode mode, bool can_blink, std::uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Pen pen;
    switch (mode) {
        case ColourMode::sixteen:
            pen.fg = ansi_colour(fg) + (is_bright(fg) ? 8 : 0);
            pen.bg = ansi_colour(bg);
            break;
        case ColourMode::eight_bold:  // bright colours are the bold ones
            pen.fg = ansi_colour(fg);
            pen.bg = ansi_colour(bg);
            pen.bold = is_bright(fg);
            break;
        case ColourMode::none:
            // Light on dark stays normal; anything on a coloured background is reversed.
            pen.reverse = bg != colour::black;
            pen.bold = is_bright(fg);
            // Without colours, text in its background's colour would become readable, so the pen
            // has to say that it is hidden.
            pen.hidden = fg == bg;
            break;
    }
    // The conditional names one of two members, so a blinking attribute sets either blink or
    // underline, never both.
    if (attr & 0x80) (can_blink ? pen.blink : pen.underline) = true;
    return pen;
}

}  // namespace quarn
