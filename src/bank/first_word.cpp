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

// A letter and an accent given after it, as one character: the ones of ISO 8859-1, which hold
// every accented letter of code page 437.
struct Composed {
    char32_t letter, mark, composed;
};
constexpr Composed compositions[] = {
    {U'A', 0x300, 0xC0}, {U'A', 0x301, 0xC1}, {U'A', 0x302, 0xC2}, {U'A', 0x303, 0xC3},
    {U'A', 0x308, 0xC4}, {U'A', 0x30A, 0xC5}, {U'C', 0x327, 0xC7}, {U'E', 0x300, 0xC8},
    {U'E', 0x301, 0xC9}, {U'E', 0x302, 0xCA}, {U'E', 0x308, 0xCB}, {U'I', 0x300, 0xCC},
    {U'I', 0x301, 0xCD}, {U'I', 0x302, 0xCE}, {U'I', 0x308, 0xCF}, {U'N', 0x303, 0xD1},
    {U'O', 0x300, 0xD2}, {U'O', 0x301, 0xD3}, {U'O', 0x302, 0xD4}, {U'O', 0x303, 0xD5},
    {U'O', 0x308, 0xD6}, {U'U', 0x300, 0xD9}, {U'U', 0x301, 0xDA}, {U'U', 0x302, 0xDB},
    {U'U', 0x308, 0xDC}, {U'Y', 0x301, 0xDD}, {U'a', 0x300, 0xE0}, {U'a', 0x301, 0xE1},
    {U'a', 0x302, 0xE2}, {U'a', 0x303, 0xE3}, {U'a', 0x308, 0xE4}, {U'a', 0x30A, 0xE5},
    {U'c', 0x327, 0xE7}, {U'e', 0x300, 0xE8}, {U'e', 0x301, 0xE9}, {U'e', 0x302, 0xEA},
    {U'e', 0x308, 0xEB}, {U'i', 0x300, 0xEC}, {U'i', 0x301, 0xED}, {U'i', 0x302, 0xEE},
    {U'i', 0x308, 0xEF}, {U'n', 0x303, 0xF1}, {U'o', 0x300, 0xF2}, {U'o', 0x301, 0xF3},
    {U'o', 0x302, 0xF4}, {U'o', 0x303, 0xF5}, {U'o', 0x308, 0xF6}, {U'u', 0x300, 0xF9},
    {U'u', 0x301, 0xFA}, {U'u', 0x302, 0xFB}, {U'u', 0x308, 0xFC}, {U'y', 0x301, 0xFD},
    {U'y', 0x308, 0xFF}};

// The letter with `mark` over it; none when no such character is listed.
std::optional<char32_t> composed(char32_t letter, char32_t mark) {
    for (const Composed& c : compositions)
        if (c.letter == letter && c.mark == mark) return c.composed;
    return std::nullopt;
}

// The text's code points, an accent given as a mark after its letter joined to it (E and
// U+0301 are É); a byte that is no part of a whole UTF-8 sequence stands for itself as U+FFFD,
// which is no letter.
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
        const std::optional<char32_t> joined =
            whole && !out.empty() ? composed(out.back().u, u) : std::nullopt;
        if (joined)
            out.back().u = *joined;
        else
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

Opening after_untagged_title(std::string_view plain) {
    const std::vector<CodePoint> cps = decode(plain);
    struct Word {
        std::size_t from, to;
    };
    std::vector<Word> words;
    for (std::size_t i = 0; i < cps.size();) {
        if (!is_word_char(cps[i].u)) {
            ++i;
            continue;
        }
        const std::size_t end = word_end(cps, i);
        words.push_back({i, end});
        i = end;
    }
    const auto capitals = [&](std::size_t k, int least) {
        int letters = 0;
        for (std::size_t i = words[k].from; i < words[k].to; ++i) {
            if (!is_letter(cps[i].u)) continue;
            if (!is_capital(cps[i].u)) return false;
            ++letters;
        }
        return letters >= least;
    };
    const auto opening = [&](std::size_t k) {
        return capitals(k, 2) ||
               (capitals(k, 1) && k + 1 < words.size() && capitals(k + 1, 1) &&
                cps[words[k].to].u == ' ' && words[k].to + 1 == words[k + 1].from);
    };
    const auto sentence_end_between = [&](std::size_t k) {
        for (std::size_t i = words[k - 1].to; i < words[k].from; ++i)
            if (std::u32string_view(U".:;?!").find(cps[i].u) != std::u32string_view::npos)
                return true;
        return false;
    };
    const auto from_word = [&](std::size_t k) {
        return Opening{plain.substr(cps[words[k].from].at), true, k > 0};
    };
    if (words.empty()) return {plain, false, false};
    if (opening(0)) {
        // A heading in capitals that is a sentence of its own, before the opening.
        if (words.size() > 1 && cps[words[0].to].u == '.' && opening(1)) return from_word(1);
        return {plain, true, false};
    }
    for (std::size_t k = 1; k < words.size(); ++k)
        if (opening(k) && sentence_end_between(k)) return from_word(k);
    return {plain, false, false};
}

}  // namespace quarn
