// UTF-8, the encoding the terminal, the page and the Bible modules speak: one code point
// appended as its bytes.
#pragma once

#include <string>

namespace quarn {

void append_utf8(std::string& out, char32_t u);

}  // namespace quarn
