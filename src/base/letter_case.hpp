// Letter case as the game folds it. Keys and file names fold a to z only, so that code page
// 437 letters and every other byte stay as they are; answers are read as a reader reads words,
// in the code page's own letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

// `text` with a to z in upper case.
std::string to_upper(std::string_view text);

// The capital of a code page 437 letter: its own capital where the code page has one (é É,
// ñ Ñ, æ Æ, σ Σ), else the unaccented capital (á A, è E, ÿ Y), so that a word reads in
// capitals throughout. Every other code stays as it is.
std::uint8_t cp437_capital(std::uint8_t code);

// `text`, in code page 437, with every letter its capital.
std::string cp437_upper(std::string_view text);

// The form in which two answers are compared: letters in capitals without their accents (é, É,
// e and E one letter; ñ and n one), apostrophes left out (DON'T and DONT one word).
std::string answer_form(std::string_view text);

// Whether a typed answer is the stored first word, as a reader would judge it.
bool same_answer(std::string_view typed, std::string_view first_word);

}  // namespace quarn
