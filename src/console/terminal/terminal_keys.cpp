#include "console/terminal/terminal_keys.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <array>

#include "console/terminal/cp437.hpp"

namespace quarn {
namespace {

struct FixedKey {
    int code;
    Key key;
};

// Curses codes with a fixed number. The keypad's corner keys are the editing keys they stand
// for; the keypad centre is the PC's keypad 5.
const FixedKey fixed_keys[] = {
    {KEY_F(1), scan_key(59)},
    {KEY_F(2), scan_key(60)},
    {KEY_F(3), scan_key(61)},
    {KEY_F(4), scan_key(62)},
    {KEY_F(5), scan_key(63)},
    {KEY_F(6), scan_key(64)},
    {KEY_F(7), scan_key(65)},
    {KEY_F(8), scan_key(66)},
    {KEY_F(9), scan_key(67)},
    {KEY_F(10), scan_key(68)},
    {KEY_F(11), keys::f11},
    {KEY_F(12), keys::f12},
    {KEY_UP, keys::up},
    {KEY_DOWN, keys::down},
    {KEY_LEFT, keys::left},
    {KEY_RIGHT, keys::right},
    {KEY_HOME, keys::home},
    {KEY_END, keys::end},
    {KEY_PPAGE, keys::page_up},
    {KEY_NPAGE, keys::page_down},
    {KEY_IC, keys::insert},
    {KEY_DC, keys::del},
    {KEY_BACKSPACE, keys::backspace},
    {KEY_ENTER, keys::enter},
    {KEY_BTAB, scan_key(15)},
    {KEY_A1, keys::home},
    {KEY_A3, keys::page_up},
    {KEY_B2, scan_key(76)},
    {KEY_C1, keys::end},
    {KEY_C3, keys::page_down},
};

struct RuntimeKey {
    const char* terminfo_name;  // none where the key has a fixed code
    // Sequences terminals commonly send for the key, defined where nothing else claims them
    // (xterm's, rxvt's, the VT220's), so a key still works under a TERM that omits it.
    std::array<const char*, 4> sequences;
    Key key;
};

const RuntimeKey runtime_keys[] = {
    {"kLFT5", {"\x1b[1;5D", "\x1bOd"}, keys::ctrl_left},
    {"kRIT5", {"\x1b[1;5C", "\x1bOc"}, keys::ctrl_right},
    {"kEND5", {"\x1b[1;5F", "\x1b[8^"}, keys::ctrl_end},
    {nullptr, {"\x1b[1~", "\x1b[7~", "\x1b[H", "\x1bOH"}, keys::home},
    {nullptr, {"\x1b[4~", "\x1b[8~", "\x1b[F", "\x1bOF"}, keys::end},
    {nullptr, {"\x1bOM"}, keys::enter},  // the keypad's Enter
};

// Codes of our own for sequences we define, far above the ones curses hands out.
constexpr int first_own_code = 0x4000;

// Any other extended key still counts as a key (it ends a press-any-key wait), with one
// stable code the game never looks for.
constexpr Key other_extended = scan_key(255);

bool is_string_cap(const char* s) {
    return s != nullptr && s != reinterpret_cast<char*>(-1);
}

}  // namespace

KeyDecoder make_key_decoder() {
    KeyDecoder d;
    int own = first_own_code;
    for (const RuntimeKey& k : runtime_keys) {
        const char* cap = k.terminfo_name ? tigetstr(k.terminfo_name) : nullptr;
        if (is_string_cap(cap)) {
            const int code = key_defined(cap);
            if (code > 0) d.runtime.emplace_back(code, k.key);
        }
        for (const char* seq : k.sequences) {
            // A sequence that is defined already keeps its meaning.
            if (seq == nullptr || key_defined(seq) != 0) continue;
            if (define_key(seq, own) == OK) d.runtime.emplace_back(own, k.key);
            ++own;
        }
    }
    return d;
}

std::optional<Key> decode_key(const KeyDecoder& d, bool function_key, unsigned value) {
    if (function_key) {
        const int code = static_cast<int>(value);
        if (code == KEY_RESIZE) return std::nullopt;
        for (const FixedKey& k : fixed_keys)
            if (k.code == code) return k.key;
        for (const auto& [c, key] : d.runtime)
            if (c == code) return key;
        return other_extended;
    }
    // Terminals send Backspace as DEL or BS and Enter as CR or LF.
    if (value == 127 || value == 8) return keys::backspace;
    if (value == 10 || value == 13) return keys::enter;
    if (value < 128) return char_key(static_cast<std::uint8_t>(value));
    // Wide characters are Unicode in every locale, so the code page is found by its glyph.
    if (std::optional<std::uint8_t> code = cp437_code_of(static_cast<char32_t>(value)))
        return char_key(*code);
    return std::nullopt;
}

}  // namespace quarn
