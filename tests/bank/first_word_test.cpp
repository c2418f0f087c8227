// The first word of a verse as the players judge it, from the verse's plain text.
#include "bank/first_word.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Expected words are code page 437 bytes in capitals. The page has no capital A acute, so both
// spellings of Jehová end in the small letter's byte 0xA0 and compare equal. It does have a
// capital E acute, 0x90, so "\xc3\x89l" gives "\x90L".
TEST(FirstWord, IsTheWordAPlayerReadsFirstFoldedAsTypedAnswersAre) {
    struct Case {
        const char* name;
        // A hex escape takes in all the hex digits that follow it, so a literal is split where the
        // text goes on with a letter from A to F, as in "\xb6" "For".
        const char* plain;  // UTF-8
        const char* word;   // code page 437; empty when refused
    } cases[] = {
        {"plain verse", "In the beginning God created", "IN"},
        {"divine name in capitals", "The LORD is my shepherd", "THE"},
        {"pilcrow", "\xc2\xb6 For God so loved", "FOR"},
        {"pilcrow without a blank",
         "\xc2\xb6"
         "For",
         "FOR"},
        {"bracket", "(For the kingdom", "FOR"},
        {"square bracket", "[And he said", "AND"},
        {"question", "What? know ye not", "WHAT"},
        {"curly quote",
         "\xe2\x80\x9c"
         "Come to me",
         "COME"},
        {"straight quote and blanks", "  \"Behold, I stand", "BEHOLD"},
        {"line end first", "\nYahweh is my shepherd;", "YAHWEH"},
        {"Spanish exclamation", "\xc2\xa1OH Jehov\xc3\xa1, cu\xc3\xa1nto", "OH"},
        {"accent kept as code page 437 has it", "Jehov\xc3\xa1 es mi pastor", "JEHOV\xa0"},
        {"capital accent the code page lacks is stored small", "JEHOV\xc3\x81 es", "JEHOV\xa0"},
        {"capital accent the code page has", "\xc3\x89l es", "\x90L"},
        {"tilde", "Se\xc3\xb1or, t\xc3\xba", "SE\xa4OR"},
        {"German sharp s and umlaut", "Gr\xc3\xbc\xc3\x9f Gott", "GR\x81\xe1"},
        {"apostrophe inside", "Don't be afraid", "DON'T"},
        {"curly apostrophe typed as '", "Don\xe2\x80\x99t be", "DON'T"},
        {"apostrophe at the end is a closing quote", "Moses\xe2\x80\x99 law", "MOSES"},
        {"hyphen inside", "Forty-two months", "FORTY-TWO"},
        {"dash ends the word", "Behold\xe2\x80\x94I come", "BEHOLD"},
        {"hyphen at the end", "Well- said", "WELL"},
        {"comma ends the word", "LORD, how are they", "LORD"},
        {"digit", "3 And he", "3"},
        {"Greek letters the code page has", "\xce\xb1\xce\x93 x", "\xe0\xe2"},
        {"letter the code page lacks", "Pa\xc5\x82 said", ""},
        {"accent given as a combining mark", "Jehova\xcc\x81 es", "JEHOV\xa0"},
        {"capital with a combining mark", "E\xcc\x81l es", "\x90L"},
        {"a combining mark no letter of the code page takes", "Jehovz\xcc\x81 es", ""},
        {"Cyrillic", "\xd0\x92 \xd0\xbd\xd0\xb0\xd1\x87\xd0\xb0\xd0\xbb\xd0\xb5", ""},
        {"nothing but punctuation", " \xc2\xb6 \xe2\x80\x9c( ", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirstWord w = first_word(c.plain);
        EXPECT_EQ(w.word, c.word);
        // A word and a refusal exclude each other: a row with an empty word must come back with a
        // reason, the other rows with none.
        EXPECT_EQ(w.refusal.empty(), *c.word != '\0') << w.refusal;
    }
}

// The message quotes the word as the verse spells it, in UTF-8 and not folded to capitals. Text
// without a word gets a message of its own.
TEST(FirstWord, RefusalsSayWhatCannotBeShown) {
    EXPECT_EQ(first_word("Pa\xc5\x82 said").refusal,
              "the first word \"Pa\xc5\x82\" has a letter code page 437 cannot show");
    EXPECT_EQ(first_word(" \xc2\xb6 ").refusal, "the verse has no word");
}

// An opening needs capitals right after a sentence end. In "Salmo de David. A TI, oh" the lone A
// counts because TI follows it in capitals; in "Salmo de David. A ti" it does not. A first word in
// capitals that stands alone before a stop is passed over if capitals follow, as after "ALEPH.",
// and kept if not, as with "ALELUYA. Alabad".
TEST(FirstWord, AnUntaggedTitleBeforeACapitalisedOpeningIsPassedOver) {
    struct Case {
        const char* name;
        const char* plain;
        // The whole of plain where nothing is passed over; otherwise it starts at the opening's
        // first letter, so "¡OH" leaves the mark behind.
        const char* verse;  // where the verse begins
        // found without titled means the text itself begins with its opening; neither means there
        // is none.
        bool found, titled;
    } cases[] = {
        {"title", "Salmo de David. JEHOV\xc3\x81 es mi pastor", "JEHOV\xc3\x81 es mi pastor", true,
         true},
        {"title with a colon", "Al M\xc3\xbasico principal: Salmo de David. TE alabar\xc3\xa9",
         "TE alabar\xc3\xa9", true, true},
        {"opening behind punctuation",
         "Salmo de David, cuando hu\xc3\xad"
         "a. \xc2\xa1OH Jehov\xc3\xa1",
         "OH Jehov\xc3\xa1", true, true},
        {"a one-letter word before a word in capitals", "Salmo de David. A TI, oh", "A TI, oh",
         true, true},
        {"a title that asks", "Saúl: ¿No está David escondido? OH Dios", "OH Dios", true, true},
        {"a title that begins with a one-letter capital",
         "A los hijos de Cor\xc3\xa9: Salmo. SU cimiento", "SU cimiento", true, true},
        {"a heading letter before the opening", "ALEPH. BIENAVENTURADOS los", "BIENAVENTURADOS los",
         true, true},
        {"a word in capitals alone before the text", "ALELUYA. Alabad", "ALELUYA. Alabad", true,
         false},
        {"already begins in capitals", "EN el principio. DIOS", "EN el principio. DIOS", true,
         false},
        {"begins with A TI", "A TI, oh Jehov\xc3\xa1", "A TI, oh Jehov\xc3\xa1", true, false},
        {"capitals not after a sentence end", "The LORD is my shepherd", "The LORD is my shepherd",
         false, false},
        {"one capital letter is no opening", "Salmo de David. A ti", "Salmo de David. A ti", false,
         false},
        {"no opening at all", "Salmo de David. Jehov\xc3\xa1", "Salmo de David. Jehov\xc3\xa1",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opening o = after_untagged_title(c.plain);
        EXPECT_EQ(o.verse, c.verse);
        EXPECT_EQ(o.found, c.found);
        EXPECT_EQ(o.titled, c.titled);
    }
    EXPECT_TRUE(begins_in_capitals("EN el principio"));
    EXPECT_FALSE(begins_in_capitals("In the beginning"));
    // One capital letter before a small word is ordinary sentence case, so it is no sign of an
    // opening.
    EXPECT_FALSE(begins_in_capitals("Y dijo"));
}

TEST(FirstWord, TextIsCarriedToCodePage437OrNotAtAll) {
    EXPECT_EQ(to_cp437("G\xc3\xa9nesis 1:1"), "G\x82nesis 1:1");
    EXPECT_EQ(to_cp437("\xc3\x89xodo 20:3"), "\x90xodo 20:3");
    EXPECT_EQ(to_cp437("E\xcc\x81xodo 20:3"), "\x90xodo 20:3");
    // Capital gamma has a code, 0xE2, but the accented epsilon after it has none, and one such
    // letter refuses the whole text.
    EXPECT_EQ(to_cp437("\xce\x93\xce\xad\xce\xbd\xce\xb5\xcf\x83\xce\xb9\xcf\x82"), std::nullopt);
    // A tab is ASCII, yet it is refused: as a control character it has no printable code.
    EXPECT_EQ(to_cp437("tab\there"), std::nullopt);
    // The way back keeps the case of the stored byte, so 0xA0 comes out as a small a acute even
    // among capitals.
    EXPECT_EQ(from_cp437("JEHOV\xa0 \x90L"), "JEHOV\xc3\xa1 \xc3\x89L");
}

}  // namespace
}  // namespace quarn
