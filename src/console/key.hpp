// A keystroke: a character code, or an extended key known by its PC scan code.
#pragma once

#include <cstdint>
#include <string>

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
inline constexpr Key f1 = scan_key(59);  // F1-F10 are 59-68
inline constexpr Key f11 = scan_key(133);
inline constexpr Key f12 = scan_key(134);
inline constexpr Key home = scan_key(71);
inline constexpr Key up = scan_key(72);
inline constexpr Key page_up = scan_key(73);
inline constexpr Key left = scan_key(75);
inline constexpr Key right = scan_key(77);
inline constexpr Key end = scan_key(79);
inline constexpr Key down = scan_key(80);
inline constexpr Key page_down = scan_key(81);
inline constexpr Key insert = scan_key(82);
inline constexpr Key del = scan_key(83);
inline constexpr Key ctrl_left = scan_key(115);
inline constexpr Key ctrl_right = scan_key(116);
inline constexpr Key ctrl_end = scan_key(117);
}  // namespace keys

// The key texts the answer editors compare with.
inline const std::string enter_text(1, '\r');
inline const std::string backspace_text(1, '\b');
inline const std::string esc_text(1, '\x1b');

}  // namespace quarn
