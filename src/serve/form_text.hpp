// What a request says in its query or form body (name=value&...): the values decoded, and
// the name a player joins with, cleaned for the teacher's page and the results.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The longest joining name, in code points.
inline constexpr std::size_t joining_name_limit = 20;

// The query of a request target (after '?'), or "".
std::string_view query_of(std::string_view target);

// Percent escapes and '+' (a blank) decoded; none when an escape is broken.
std::optional<std::string> percent_decoded(std::string_view text);

struct FormValue {
    bool present = false;  // the first `name=` there is
    bool valid = true;     // its escapes decode
    std::string value;     // decoded bytes
};
// The value of the first field called `name` in `text` (a query or a form body).
FormValue form_value(std::string_view text, std::string_view name);

// The joining name of a /play target's query: its name= field decoded, control characters
// (U+0000-U+001F, U+007F-U+009F), the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and U+FEFF dropped, cut to 20 code points; "" without one. None
// when the field's escapes are broken or its bytes are not UTF-8.
std::optional<std::string> joining_name(std::string_view target);

}  // namespace quarn
