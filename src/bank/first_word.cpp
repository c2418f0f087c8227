#include "bank/first_word.hpp"

#include <locale.h>
#include <wctype.h>

#include <vector>

#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/screen.hpp"

namespace quarn {
namespace {

struct CodePoint {
    char32_t u;
    std::size_t at;  // its first byte in the text
};

// The text's code points; a byte that is no part of a whole UTF-8 sequence stands for itself
// as U+FFFD, which is no letter.
std::vector<CodePoint> decode(std::string_view s) {
    std::vector<CodePoint> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
        char32_t u = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
        bool whole = n > 0 && i + static_cast<std::size_t>(n) <= s.size();
        for (int k = 1; whole && k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            whole = (c >> 6) == 2;
            u = (u << 6) | (c & 0x3f);
        }
        out.push_back({whole ? u : U'\uFFFD', i});
        i += whole ? static_cast<std::size_t>(n) : 1;
    }
    return out;
}

// Unicode's letter classes, whatever locale the program runs in.
locale_t unicode_ctype() {
    static const locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
}

bool is_letter(char32_t u) {
    if (u < 0x80) return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    return unicode_ctype() && iswalpha_l(static_cast<wint_t>(u), unicode_ctype());
}
bool is_word_char(char32_t u) {
    return is_letter(u) || (u >= '0' && u <= '9');
}
// An accent given as a mark after its letter: part of the word, so that it is refused rather
// than silently lost.
bool is_combining(char32_t u) {
    return u >= 0x300 && u <= 0x36f;
}
bool is_apostrophe(char32_t u) {
    return u == '\'' || u == U'\u2019' || u == U'\u02bc';
}
bool is_hyphen(char32_t u) {
    return u == '-' || u == U'\u2010' || u == U'\u2011';
}
bool is_capital(char32_t u) {
    if (u < 0x80) return u >= 'A' && u <= 'Z';
    return unicode_ctype() && iswupper_l(static_cast<wint_t>(u), unicode_ctype());
}

// The word that starts at cps[i]: its end index.
std::size_t word_end(const std::vector<CodePoint>& cps, std::size_t i) {
    while (i < cps.size()) {
        const char32_t u = cps[i].u;
        const bool joins = (is_apostrophe(u) || is_hyphen(u)) && i + 1 < cps.size() &&
                           is_word_char(cps[i + 1].u) && i > 0 && is_word_char(cps[i - 1].u);
        if (!is_word_char(u) && !is_combining(u) && !joins) break;
        ++i;
    }
    return i;
}

// A word of two or more letters, all of them capitals.
bool in_capitals(const std::vector<CodePoint>& cps, std::size_t from, std::size_t to) {
    int letters = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (!is_letter(cps[i].u)) continue;
        if (!is_capital(cps[i].u)) return false;
        ++letters;
    }
    return letters >= 2;
}

}  // namespace

std::optional<std::string> to_cp437(std::string_view utf8) {
    std::string out;
    for (const CodePoint& c : decode(utf8)) {
        const std::optional<std::uint8_t> code = cp437_typed_code(c.u);
        if (!code) return std::nullopt;
        out += static_cast<char>(*code);
    }
    return out;
}

std::string from_cp437(std::string_view text) {
    std::string out;
    for (const char c : text) append_utf8(out, cp437_unicode[static_cast<unsigned char>(c)]);
    return out;
}

FirstWord first_word(std::string_view plain) {
    const std::vector<CodePoint> cps = decode(plain);
    std::size_t start = 0;
    while (start < cps.size() && !is_word_char(cps[start].u)) ++start;
    if (start == cps.size()) return {"", "the verse has no word"};
    const std::size_t end = word_end(cps, start);

    std::string typed, printed;
    bool outside = false;
    for (std::size_t i = start; i < end; ++i) {
        char32_t u = cps[i].u;
        append_utf8(printed, u);
        if (is_apostrophe(u)) u = '\'';
        if (is_hyphen(u)) u = '-';
        std::optional<std::uint8_t> code = cp437_typed_code(u);
        // The player can type the small letter only, which the game leaves as it is.
        if (!code && is_capital(u) && unicode_ctype())
            code = cp437_typed_code(
                static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), unicode_ctype())));
        if (!code)
            outside = true;
        else
            typed += static_cast<char>(*code);
    }
    if (outside)
        return {"", "the first word \"" + printed + "\" has a letter code page 437 cannot show"};
    return {to_upper(typed), ""};
}

bool begins_in_capitals(std::string_view plain) {
    const std::vector<CodePoint> cps = decode(plain);
    std::size_t i = 0;
    while (i < cps.size() && !is_word_char(cps[i].u)) ++i;
    return i < cps.size() && in_capitals(cps, i, word_end(cps, i));
}

std::string_view after_untagged_title(std::string_view plain) {
    const std::vector<CodePoint> cps = decode(plain);
    std::size_t i = 0;
    while (i < cps.size() && !is_word_char(cps[i].u)) ++i;
    if (begins_in_capitals(plain)) return plain;
    for (; i < cps.size(); ++i) {
        if (cps[i].u != '.' && cps[i].u != ':') continue;
        std::size_t w = i + 1;
        if (w == cps.size() || cps[w].u != ' ') continue;
        while (w < cps.size() && !is_word_char(cps[w].u)) ++w;
        if (w < cps.size() && in_capitals(cps, w, word_end(cps, w)))
            return plain.substr(cps[i + 1].at + 1);
    }
    return plain;
}

}  // namespace quarn
