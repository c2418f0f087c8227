// This terminal's terminfo strings and flags, as the drawing and the key decoder use them.
#pragma once

#include <string>

namespace quarn {

// The capabilities the drawing uses, looked up once. Parameterised strings stay unfilled.
struct TerminalCaps {
    std::string cup, sgr0, op, setaf, setab, bold, blink, underline, reverse;
    std::string shape, reset_shape;    // Ss, Se: the cursor's shape
    std::string bell;                  // the audible bell, or a flash where there is none
    std::string clear;                 // clears the screen
    bool lower_right_scrolls = false;  // writing the last cell of the last row scrolls
    bool can_hide_cursor = false;
    bool has_alternate_screen = false;
    int colours = 0;  // how many colours setaf and setab take; 0 or less for none
};

// Whether tigetstr gave a string: it gives a null pointer for an absent one and (char*)-1 for
// a name that is no string capability.
bool is_string_cap(const char* s);
// A terminfo string without its $<..> delays, which no terminal of today needs; empty where
// there is no string.
std::string without_padding(const char* s);
// A parameterised terminfo string filled in; empty where the string cannot be used.
std::string fill_cap(const std::string& cap, int a, int b = 0);

// Needs the terminal set up (curses started).
TerminalCaps read_terminal_caps();

}  // namespace quarn
