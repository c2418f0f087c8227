// UTF-8, the encoding the terminal, the page and the Bible modules speak: one code point
// appended as its bytes, and text checked and read back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

void append_utf8(std::string& out, char32_t u);

// The length of the valid UTF-8 sequence at the start of `s`, or 0 (none there, an overlong
// form, a surrogate, or past U+10FFFF).
std::size_t utf8_length(std::string_view s);

// The code points of `text`; none when it is not wholly valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace quarn
