// How the PC's attribute byte shows on a terminal: its colour numbers and modes (the pen), for
// terminals of 16 colours, of 8 colours with bold for the bright ones, and of none.
#pragma once

#include <cstdint>

namespace quarn {

enum class ColourMode { sixteen, eight_bold, none };

// The mode a terminal gets from how many colours it has and whether it can set the foreground
// and background colours.
ColourMode colour_mode(int colours, bool can_set_colours);

// How one attribute byte shows on a terminal.
struct Pen {
    int fg = -1;  // terminal colour numbers; -1 where the terminal has no colours
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool hidden = false;  // foreground equals background: the glyph would not show
    friend bool operator==(const Pen&, const Pen&) = default;
};

// Whether two pens set the same modes (a change of modes starts from the terminal's reset).
bool same_modes(const Pen& a, const Pen& b);

// Where the terminal cannot blink, a steady underline marks the blinking colours.
Pen pen_for(ColourMode mode, bool can_blink, std::uint8_t attr);

}  // namespace quarn
