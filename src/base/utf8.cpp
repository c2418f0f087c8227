/*
 * Writes code points as UTF-8 and reads them back strictly. utf8_length checks a whole sequence,
 * and decode_utf8 relies on that check, so it need only mask and join the bits.
 */
#include "base/utf8.hpp"

namespace quarn {

// `u` is taken as it comes: the caller sees to it that it is no surrogate and not past U+10FFFF.
void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        // U+00E9 gives C3 A9: its upper bits (3) go into the lead byte, its low six (29 hex) into
        // the next.
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::size_t utf8_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char first = b(0);
    // 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5 upwards
    // would pass U+10FFFF.
    std::size_t n = first < 0x80                    ? 1
                    : first >= 0xC2 && first < 0xE0 ? 2
                    : first >= 0xE0 && first < 0xF0 ? 3
                    : first >= 0xF0 && first < 0xF5 ? 4
                                                    : 0;
    // Must come before the loop, which reads n bytes; a sequence cut short at the end counts as
    // invalid.
    if (n == 0 || n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (n == 3 && ((first == 0xE0 && b(1) < 0xA0) || (first == 0xED && b(1) >= 0xA0))) return 0;
    if (n == 4 && ((first == 0xF0 && b(1) < 0x90) || (first == 0xF4 && b(1) >= 0x90))) return 0;
    return n;
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
    // Indexed by the sequence's length: the bits of the lead byte that belong to the code point.
    static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    std::u32string out;
    while (!text.empty()) {
        const std::size_t n = utf8_length(text);
        if (n == 0) return std::nullopt;
        char32_t u = static_cast<unsigned char>(text[0]) & lead_bits[n];
        for (std::size_t i = 1; i < n; ++i)
            u = (u << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        out += u;
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace quarn
