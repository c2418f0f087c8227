/*
 * Writes floats in their shortest exact form and cuts text into lines that are views of the
 * caller's buffer.
 */
#include "base/line_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarn {

std::string exact_number(float value) {
    if (!std::isfinite(value)) value = 0;
    // Room enough for any float's shortest form, so the error code is not looked at.
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        // "a\n" passes here twice, giving "a" and then an empty line.
        if (end == text.size()) break;
        at = end + 1;
    }
    return lines;
}

}  // namespace quarn
