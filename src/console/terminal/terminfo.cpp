/*
 * Looks up the terminal's capabilities through curses and keeps them as plain strings, flags and a
 * number. Strings pass through without_padding, which also turns both of tigetstr's failure values
 * into an empty string; fill_cap later puts the numbers into a parameterised one.
 */
#include "console/terminal/terminfo.hpp"

// Must come before curses.h, which reads it to decide on its wide-character declarations.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <cstring>

namespace quarn {
namespace {

std::string cap(const char* name) {
    return without_padding(tigetstr(name));
}

}  // namespace

bool is_string_cap(const char* s) {
    return s != nullptr && s != reinterpret_cast<char*>(-1);
}

std::string without_padding(const char* s) {
    std::string out;
    if (!is_string_cap(s)) return out;
    for (; *s != '\0'; ++s) {
        // "ab$<5>c" gives "abc": s moves to the '>' and the loop steps past it. Without a closing
        // '>' the characters are kept as they are.
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end != nullptr) {
                s = end;
                continue;
            }
        }
        out += *s;
    }
    return out;
}

std::string fill_cap(const std::string& cap, int a, int b) {
    // The result lies in storage curses owns and reuses, hence the copy.
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr ? std::string(s) : std::string();
}

TerminalCaps read_terminal_caps() {
    TerminalCaps caps;
    caps.cup = cap("cup");
    caps.sgr0 = cap("sgr0");
    caps.op = cap("op");
    caps.setaf = cap("setaf");
    caps.setab = cap("setab");
    caps.bold = cap("bold");
    caps.blink = cap("blink");
    caps.underline = cap("smul");
    caps.reverse = cap("rev");
    caps.bell = is_string_cap(tigetstr("bel")) ? cap("bel") : cap("flash");
    caps.shape = cap("Ss");
    caps.reset_shape = cap("Se");
    caps.clear = cap("clear");
    // tigetflag gives 0 or a negative number for a flag that is absent or unknown, so both
    // comparisons are against zero.
    caps.lower_right_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    caps.can_hide_cursor = is_string_cap(tigetstr("civis"));
    caps.has_alternate_screen = is_string_cap(tigetstr("rmcup"));
    caps.colours = tigetnum("colors");
    return caps;
}

}  // namespace quarn
