// Answers judged as a reader judges words: every first word of the shipped banks that holds a
// letter outside A-Z, typed as a player types it on a keyboard that sends UTF-8 (in lower case,
// in capitals, without accents, with the typographic apostrophe), is right in both games; words
// of A-Z are judged as they always were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../data/temp_folder.hpp"
#include "base/letter_case.hpp"
#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/scripted_platform.hpp"
#include "console/terminal/key_decoder.hpp"
#include "data/verse_bank.hpp"
#include "drill/one_player_game.hpp"
#include "duel/two_player.hpp"
#include "flow/steps.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

VerseBank shipped_bank(const char* file) {
    TempFolder dir;
    std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/data/" + file, std::ios::binary);
    dir.write("Quarn.Dat", std::string(std::istreambuf_iterator<char>(in), {}));
    return load_verse_bank(dir.path);
}

std::vector<std::string> words_outside_a_to_z(const VerseBank& bank) {
    std::vector<std::string> out;
    for (const VerseRecord& v : bank.slots)
        for (const char ch : v.first_word)
            if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\'') {
                out.push_back(v.first_word);
                break;
            }
    return out;
}

// A stored word as the player types it: each code's Unicode letter, changed by `how`.
std::string typed(std::string_view word, char32_t (*how)(char32_t)) {
    std::string out;
    for (const char ch : word) append_utf8(out, how(cp437_unicode[static_cast<unsigned char>(ch)]));
    return out;
}

char32_t lower(char32_t u) {
    const bool capital = (u >= U'A' && u <= U'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
    return capital ? u + 0x20 : u;
}
char32_t capital(char32_t u) {
    const bool small = (u >= U'a' && u <= U'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7);
    return small ? u - 0x20 : u;
}
char32_t unaccented(char32_t u) {
    if (u < 0xC0) return u;
    const std::optional<std::uint8_t> base = cp437_nearest_code(u);
    return base ? *base : u;
}
char32_t phone_apostrophe(char32_t u) {
    return u == U'\'' ? U'\u2019' : u;
}
char32_t lower_unaccented(char32_t u) {
    return lower(unaccented(u));
}

// The keys a UTF-8 terminal gives for `text`, then Enter.
std::vector<Key> keys_for(std::string_view text) {
    KeyDecoder d(common_sequences(), Charset{});
    std::vector<Key> keys = d.feed(text, Instant{});
    for (const Key& k : d.expire(Instant{} + 1s)) keys.push_back(k);
    keys.push_back(keys::enter);
    return keys;
}

// Rows 16 to 19 after one drill answered with `keys`, in a bank whose every verse starts with
// `word`.
std::string one_player_outcome(const std::string& word, const std::vector<Key>& keys,
                               const std::string& verse_7 = "") {
    ScriptedPlatform p;
    Console c{p};
    Game g{c};
    for (int id = 1; id <= 329; ++id)
        g.bank.slots[static_cast<std::size_t>(id)] = {static_cast<float>(id), "R", word};
    if (!verse_7.empty()) g.bank.slots[7].first_word = verse_7;
    p.type("x");
    for (const Key& k : keys) p.press(k);
    EXPECT_THROW(play_one_player_game(g), ScriptExhausted);
    return row_text(c.screen, 16) + row_text(c.screen, 17) + row_text(c.screen, 18) +
           row_text(c.screen, 19);
}

std::string two_player_outcome(const std::string& word, const std::vector<Key>& keys,
                               const std::string& verse_7 = "") {
    ScriptedPlatform p;
    Console c{p};
    Game g{c};
    for (int id = 1; id <= 329; ++id)
        g.bank.slots[static_cast<std::size_t>(id)] = {static_cast<float>(id), "R", word};
    if (!verse_7.empty()) g.bank.slots[7].first_word = verse_7;
    p.type("ann").press(keys::enter).type("bob").press(keys::enter).type("xx");
    p.after(1ms).type("a");
    for (const Key& k : keys) p.press(k);
    EXPECT_THROW(two_player_setup(g), ScriptExhausted);
    return row_text(c.screen, 16) + row_text(c.screen, 17) + row_text(c.screen, 18) +
           row_text(c.screen, 19);
}

bool right(std::string_view outcome) {
    return outcome.find("CORRECT") != std::string::npos &&
           outcome.find("INCORRECT") == std::string::npos &&
           outcome.find("ANSWER") == std::string::npos;
}

TEST(Spelling, EveryAnswerOutsideAToZIsRightAsAReaderTypesIt) {
    struct Spelling {
        const char* name;
        char32_t (*how)(char32_t);
    };
    const Spelling spellings[] = {
        {"as printed", [](char32_t u) { return u; }},
        {"in lower case", lower},
        {"in capitals (JEHOV\u00c1, with an \u00c1 the code page lacks)", capital},
        {"without accents", unaccented},
        {"in lower case without accents", lower_unaccented},
        {"with the typographic apostrophe", phone_apostrophe},
    };
    struct Bank {
        const char* file;
        std::size_t words;  // answers holding a letter outside A-Z, or an apostrophe
    };
    for (const Bank& b : {Bank{"Quarn-RV1909.Dat", 37}, Bank{"Quarn-WEB.Dat", 7}}) {
        const std::vector<std::string> words = words_outside_a_to_z(shipped_bank(b.file));
        EXPECT_EQ(words.size(), b.words) << b.file;
        for (const std::string& word : words)
            for (const Spelling& s : spellings) {
                const std::string text = typed(word, s.how);
                SCOPED_TRACE(std::string(b.file) + " " + word + " typed " + s.name + ": " + text);
                EXPECT_TRUE(right(one_player_outcome(word, keys_for(text))));
                EXPECT_TRUE(right(two_player_outcome(word, keys_for(text))));
            }
    }
}

TEST(Spelling, RevealedAnswerReadsInCapitals) {
    struct Case {
        const char* name;
        std::string word, shown;
    };
    const Case cases[] = {
        {"a capital the code page has",
         "ENS\x82\xA4"
         "ANOS",
         "ENS\x90\xA5"
         "ANOS"},
        {"an a whose capital it lacks", "JEHOV\xA0", "JEHOVA"},
        {"already capitals", "BENDECIR\x90", "BENDECIR\x90"},
        {"A-Z as stored", "DON'T", "DON'T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = "CORRECT ANSWER IS " + c.shown + " ";
        EXPECT_NE(one_player_outcome(c.word, keys_for("x")).find(shown), std::string::npos);
        EXPECT_NE(two_player_outcome(c.word, keys_for("x")).find(shown), std::string::npos);
    }
}

TEST(Spelling, AToZAnswersAreJudgedAsBefore) {
    struct Case {
        const char* name;
        std::string word, text;
        bool right;
    };
    const Case cases[] = {
        {"capitals", "AMEN", "AMEN", true},
        {"lower case", "AMEN", "amen", true},
        {"mixed", "AMEN", "aMeN", true},
        {"one letter wrong", "AMEN", "AMEX", false},
        {"a letter more", "AMEN", "AMENS", false},
        {"a trailing blank", "AMEN", "AMEN ", false},
        {"a leading blank", "AMEN", " AMEN", false},
        {"a digit", "AMEN", "AM3N", false},
        {"empty", "AMEN", "", false},
        {"an accent counts for nothing", "EL", "\u00e9l", true},
        {"a hyphen still counts", "TO", "T-O", false},
        // The apostrophe is not counted: DONT is DON'T, as a reader takes it.
        {"apostrophe left out", "DON'T", "dont", true},
        {"apostrophe typed where none is", "IN", "i'n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(right(one_player_outcome(c.word, keys_for(c.text))), c.right);
        EXPECT_EQ(right(two_player_outcome(c.word, keys_for(c.text))), c.right);
    }
}

TEST(Spelling, TheTwoPlayerGameAsksNoWordLongerThanItsEntryTakes) {
    // Every verse but 7 starts with a word of 15 letters; the two-player entry takes 14.
    const std::string long_word = "BIENAVENTURADOS";
    EXPECT_TRUE(right(two_player_outcome(long_word, keys_for("in"), "IN")));
    EXPECT_TRUE(right(one_player_outcome(long_word, keys_for("bienaventurados"), "IN")));
}

TEST(Spelling, FoldsEveryLetterTheCodePageHasInBothCases) {
    // é É, ñ Ñ, ç Ç, ü Ü, ä Ä, ö Ö, å Å, æ Æ, σ Σ, φ Φ.
    const std::string small = "\x82\xA4\x87\x81\x84\x94\x86\x91\xE5\xED";
    const std::string capitals = "\x90\xA5\x80\x9A\x8E\x99\x8F\x92\xE4\xE8";
    EXPECT_EQ(cp437_upper(small), capitals);
    EXPECT_EQ(cp437_upper(capitals), capitals);
    EXPECT_TRUE(same_answer(small, capitals));
    EXPECT_EQ(answer_form(small), "ENCUAOA\x92\xE4\xE8");
    // Letters of no case pair, symbols and box lines stay as they are.
    for (const int code : {0xE1, 0xE0, 0xE3, 0x9B, 0xCD, 0xA8, 0xAD})
        EXPECT_EQ(cp437_capital(static_cast<std::uint8_t>(code)), code) << code;
}

}  // namespace
}  // namespace quarn
