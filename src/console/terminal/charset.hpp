// The character set a terminal's bytes are read in, as the locale names it: built with iconv,
// which every glibc has, so that any single-byte or multi-byte set the system knows is read.
#pragma once

#include <optional>
#include <string_view>

#include "console/terminal/key_decoder.hpp"

namespace quarn {

// The set iconv knows by `codeset` (a name such as nl_langinfo(CODESET) gives); none when iconv
// does not know it. UTF-8 gives the decoder's own UTF-8 reading.
std::optional<Charset> iconv_charset(std::string_view codeset);

// The set of the current locale's LC_CTYPE; plain ASCII where iconv does not know it.
Charset locale_charset();

}  // namespace quarn
