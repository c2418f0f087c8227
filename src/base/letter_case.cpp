#include "base/letter_case.hpp"

#include <array>

namespace quarn {

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

namespace {

// The letters among codes 128-255 (two a line), each with its capital and that capital's
// unaccented letter; a code not listed is no letter and folds to itself.
struct HighLetter {
    std::uint8_t code, capital, base;
};
constexpr HighLetter high_letters[] = {
    {0x80, 0x80, 'C'},  {0x81, 0x9A, 'U'},   // Ç ü
    {0x82, 0x90, 'E'},  {0x83, 'A', 'A'},    // é â
    {0x84, 0x8E, 'A'},  {0x85, 'A', 'A'},    // ä à
    {0x86, 0x8F, 'A'},  {0x87, 0x80, 'C'},   // å ç
    {0x88, 'E', 'E'},   {0x89, 'E', 'E'},    // ê ë
    {0x8A, 'E', 'E'},   {0x8B, 'I', 'I'},    // è ï
    {0x8C, 'I', 'I'},   {0x8D, 'I', 'I'},    // î ì
    {0x8E, 0x8E, 'A'},  {0x8F, 0x8F, 'A'},   // Ä Å
    {0x90, 0x90, 'E'},  {0x91, 0x92, 0x92},  // É æ
    {0x92, 0x92, 0x92}, {0x93, 'O', 'O'},    // Æ ô
    {0x94, 0x99, 'O'},  {0x95, 'O', 'O'},    // ö ò
    {0x96, 'U', 'U'},   {0x97, 'U', 'U'},    // û ù
    {0x98, 'Y', 'Y'},   {0x99, 0x99, 'O'},   // ÿ Ö
    {0x9A, 0x9A, 'U'},  {0xA0, 'A', 'A'},    // Ü á
    {0xA1, 'I', 'I'},   {0xA2, 'O', 'O'},    // í ó
    {0xA3, 'U', 'U'},   {0xA4, 0xA5, 'N'},   // ú ñ
    {0xA5, 0xA5, 'N'},  {0xE4, 0xE4, 0xE4},  // Ñ Σ
    {0xE5, 0xE4, 0xE4}, {0xE8, 0xE8, 0xE8},  // σ Φ
    {0xED, 0xE8, 0xE8},                      // φ
};

struct Folds {
    std::array<std::uint8_t, 256> capital{}, base{};
};

const Folds& folds() {
    static const Folds f = [] {
        Folds t;
        for (int c = 0; c < 256; ++c) {
            const auto code = static_cast<std::uint8_t>(c);
            const auto up = c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : code;
            t.capital[code] = up;
            t.base[code] = up;
        }
        for (const HighLetter& l : high_letters) {
            t.capital[l.code] = l.capital;
            t.base[l.code] = l.base;
        }
        return t;
    }();
    return f;
}

bool is_apostrophe(char c) {
    return c == '\'';
}

}  // namespace

std::uint8_t cp437_capital(std::uint8_t code) {
    return folds().capital[code];
}

std::string cp437_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(cp437_capital(static_cast<std::uint8_t>(ch)));
    return out;
}

std::string answer_form(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text)
        if (!is_apostrophe(ch))
            out += static_cast<char>(folds().base[static_cast<std::uint8_t>(ch)]);
    return out;
}

bool same_answer(std::string_view typed, std::string_view first_word) {
    return answer_form(typed) == answer_form(first_word);
}

}  // namespace quarn
