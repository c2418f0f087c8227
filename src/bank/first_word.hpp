// The first word of a verse as the players judge it: the word they read first on the printed
// page, stored as the game stores what they type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct FirstWord {
    std::string word;     // in code page 437, a to z folded to capitals; empty when refused
    std::string refusal;  // why the verse gives no word to ask; empty when `word` is good
};

// The first word of `plain`, a verse's text in UTF-8 with its markup already stripped. What
// stands before the first letter or digit (pilcrows, blanks, brackets, quotes, a Spanish ¡ or
// ¿) is not part of it; the word runs over letters and digits, and over an apostrophe or a
// hyphen that stands between two of them (typed as ' and -). A capital letter the code page
// lacks (Á, Ó) is stored small, as the player types it; a word with a letter that has no code
// in either form, or a text with no letter at all, is refused.
FirstWord first_word(std::string_view plain);

// Where a verse 1 begins once its untagged title is passed over.
struct Opening {
    std::string_view verse;  // from the opening word on; the whole text when none was found
    bool found = false;      // false: the text neither begins with an opening nor holds one
    bool titled = false;     // words stood before the opening
};

// Where a module sets each chapter's opening in capitals (the Reina-Valera does) but leaves a
// psalm's title untagged in verse 1, the verse begins at the opening: a word of two or more
// letters all in capitals, or a one-letter capital before a word in capitals ("A TI"). A text
// that begins with an opening is as given, unless that opening is a heading standing alone
// before another ("ALEPH. BIENAVENTURADOS"); otherwise the verse begins at the first opening
// that follows a sentence's end (. : ; ? !): "Salmo de David. JEHOVÁ es" begins at "JEHOVÁ".
Opening after_untagged_title(std::string_view plain);

// Whether the first word of `plain` has two or more letters, all of them capitals.
bool begins_in_capitals(std::string_view plain);

// `utf8` in code page 437; nothing when a character has no printable code there.
std::optional<std::string> to_cp437(std::string_view utf8);
// Code page 437 text in UTF-8, for messages.
std::string from_cp437(std::string_view text);

}  // namespace quarn
