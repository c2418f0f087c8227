#include "console/alt_keys.hpp"

#include <string_view>

namespace quarn {

std::optional<Key> alt_key(Key k) {
    if (k.extended) return std::nullopt;
    const char c = static_cast<char>(to_upper(k).code);
    // The letter rows of the keyboard, each numbered on from its first key.
    struct Row {
        std::string_view letters;
        int first_scan;
    };
    constexpr Row rows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
    for (const Row& row : rows) {
        const std::size_t at = row.letters.find(c);
        if (at != std::string_view::npos)
            return scan_key(static_cast<std::uint8_t>(row.first_scan + static_cast<int>(at)));
    }
    // The digit row: Alt+1 to Alt+9 are 120-128, Alt+0 follows them.
    if (c >= '1' && c <= '9') return scan_key(static_cast<std::uint8_t>(120 + (c - '1')));
    if (c == '0') return scan_key(129);
    return std::nullopt;
}

}  // namespace quarn
