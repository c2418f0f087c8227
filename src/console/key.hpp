// A keystroke: a character code, or an extended key known by its PC scan code. Every scan code
// the game names stands here.
#pragma once

#include <cstdint>
#include <string>

#include "base/letter_case.hpp"

namespace quarn {

struct Key {
    bool extended = false;
    std::uint8_t code = 0;  // the character, or the scan code of an extended key

    // One character, or code 0 followed by the scan code.
    std::string text() const;
    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key char_key(std::uint8_t c) {
    return Key{false, c};
}
constexpr Key scan_key(std::uint8_t scan) {
    return Key{true, scan};
}

namespace keys {
inline constexpr Key ctrl_c = char_key(3);
inline constexpr Key backspace = char_key(8);
inline constexpr Key tab = char_key(9);
inline constexpr Key enter = char_key(13);
inline constexpr Key esc = char_key(27);

// F1 to F12: F1-F10 are 59-68, F11 and F12 came later and stand apart.
constexpr Key f_key(int n) {
    return scan_key(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 133 + (n - 11)));
}
inline constexpr Key f1 = f_key(1);
inline constexpr Key f11 = f_key(11);
inline constexpr Key f12 = f_key(12);

// The PC keyboard reports Ctrl+Break as an extended key with scan code 0.
inline constexpr Key ctrl_break = scan_key(0);
inline constexpr Key back_tab = scan_key(15);
inline constexpr Key home = scan_key(71);
inline constexpr Key up = scan_key(72);
inline constexpr Key page_up = scan_key(73);
inline constexpr Key left = scan_key(75);
inline constexpr Key keypad_centre = scan_key(76);  // keypad 5 without NumLock
inline constexpr Key right = scan_key(77);
inline constexpr Key end = scan_key(79);
inline constexpr Key down = scan_key(80);
inline constexpr Key page_down = scan_key(81);
inline constexpr Key insert = scan_key(82);
inline constexpr Key del = scan_key(83);
inline constexpr Key ctrl_left = scan_key(115);
inline constexpr Key ctrl_right = scan_key(116);
inline constexpr Key ctrl_end = scan_key(117);

// Every key the PC has no code for that the game uses: Alt with a symbol, a character the code
// page lacks, an escape sequence of no known key. It still ends a press-any-key wait.
inline constexpr Key other_extended = scan_key(255);

// Where a paste begins and ends (the terminal's bracketed paste, the page's paste event): no
// key of the keyboard's, so that what comes between is known for a paste.
inline constexpr Key paste_start = scan_key(253);
inline constexpr Key paste_end = scan_key(254);
}  // namespace keys

// The key with a-z folded to A-Z, as the key's text folds: an extended key's scan code in that
// range folds too.
constexpr Key to_upper(Key k) {
    if (k.code >= 'a' && k.code <= 'z') k.code = static_cast<std::uint8_t>(k.code - 'a' + 'A');
    return k;
}

// The key as an answer shows it: a letter as its capital in the code page (é É, á A, as
// cp437_capital has it); an extended key folds as to_upper folds it.
inline Key to_capital(Key k) {
    if (k.extended) return to_upper(k);
    k.code = cp437_capital(k.code);
    return k;
}

}  // namespace quarn
