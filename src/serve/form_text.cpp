/*
 * Reads fields out of a query or form body and cleans the joining name. joining_name() takes the
 * query, finds the field, decodes its escapes, checks the bytes as UTF-8 and filters the code
 * points last. That order matters: %E2%80%AE shows itself as the override U+202E only after both
 * decodings.
 */
#include "serve/form_text.hpp"

#include "base/utf8.hpp"

namespace quarn {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool control(char32_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The marks, embeddings, overrides and isolates that reorder the text around them, and the
// byte-order mark: in a name they would turn the teacher's page or the results around.
bool bidi_control(char32_t u) {
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

}  // namespace

std::string_view query_of(std::string_view target) {
    const std::size_t mark = target.find('?');
    return mark == target.npos ? std::string_view() : target.substr(mark + 1);
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            // Both digits must lie inside the text, so "%4" at the end is broken; "%41" gives 4 *
            // 16 + 1 = 65, an 'A'.
            const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

FormValue form_value(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view field = text.substr(0, end);
        // Past the '&', or just to the end after the last field, where end + 1 would overrun.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = field.find('=');
        // Names are compared as sent, undecoded; a field without '=' is all name and has an empty
        // value.
        if (field.substr(0, equals) != name) continue;
        FormValue v;
        v.present = true;
        const std::optional<std::string> decoded =
            percent_decoded(equals == field.npos ? std::string_view() : field.substr(equals + 1));
        v.valid = decoded.has_value();
        if (decoded) v.value = *decoded;
        return v;
    }
    return {};
}

std::optional<std::string> joining_name(std::string_view target) {
    const FormValue field = form_value(query_of(target), "name");
    // An absent field counts as valid and empty, so it goes on to give "".
    if (!field.valid) return std::nullopt;
    const std::optional<std::u32string> points = decode_utf8(field.value);
    if (!points) return std::nullopt;
    std::string name;
    std::size_t kept = 0;
    for (const char32_t u : *points) {
        if (control(u) || bidi_control(u)) continue;
        // Dropped characters do not count; the 21st kept one ends the loop before it is added.
        if (kept++ == joining_name_limit) break;
        append_utf8(name, u);
    }
    return name;
}

}  // namespace quarn
