#include "data/verse_bank.hpp"

#include <gtest/gtest.h>

#include <set>

#include "data/fatal_error.hpp"
#include "temp_folder.hpp"

namespace quarn {
namespace {

// Ten ordinary records with the ids 101 to 110, so that a bank is playable.
std::string ten_records() {
    std::string out;
    for (int id = 101; id <= 110; ++id) out += std::to_string(id) + ",\"Ref\",\"WORD\"\r\n";
    return out;
}

std::string load_failure(const TempFolder& dir) {
    try {
        load_verse_bank(dir.path);
    } catch (const FatalError& e) {
        return e.text();
    }
    return "loaded";
}

TEST(VerseBank, LoadsRecordsFieldByFieldIntoSlotsFromOne) {
    const TempFolder dir;
    dir.write("quarn.dat",
              "12,\"John 3:16\",\"FOR\"\r\n"
              "7, Genesis 1:1 , IN \r\n"
              "3,\"Psalm 23:1\"\r\n\"THE\"\r\n"
              "4,\"Acts 1:8\",\"BUT\",5,\"Ruth 1:16\",\"BUT\"\r\n" +
                  ten_records());
    const VerseBank bank = load_verse_bank(dir.path);
    struct Want {
        float id;
        const char* reference;
        const char* first_word;
    };
    const Want want[] = {{12, "John 3:16", "FOR"}, {7, "Genesis 1:1", "IN"},
                         {3, "Psalm 23:1", "THE"}, {4, "Acts 1:8", "BUT"},
                         {5, "Ruth 1:16", "BUT"},  {101, "Ref", "WORD"}};
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bank.slots[k].id, want[k - 1].id);
        EXPECT_EQ(bank.slots[k].reference, want[k - 1].reference);
        EXPECT_EQ(bank.slots[k].first_word, want[k - 1].first_word);
    }
    EXPECT_EQ(bank.slots[16].id, 0);
    EXPECT_EQ(bank.slots[16].reference, "");
}

TEST(VerseBank, KeepsTheFirst500RecordsOfALongerFile) {
    const TempFolder dir;
    std::string bytes;
    for (int id = 1; id <= 600; ++id) bytes += std::to_string(id) + ",\"R\",\"W\"\r\n";
    bytes += "601,\"cut off";  // never read
    dir.write("Quarn.Dat", bytes);
    const VerseBank bank = load_verse_bank(dir.path);
    ASSERT_EQ(bank.slots.size(), 501u);
    EXPECT_EQ(bank.slots[500].id, 500);
}

TEST(VerseBank, FailuresEndTheProgramNamingTheFile) {
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file
        std::string text;
    };
    const std::string few =
        "Quarn.Dat holds fewer than 10 verses that can be asked (checking Quarn.Dat)";
    std::string nine;
    for (int id = 1; id <= 9; ++id) nine += std::to_string(id) + ",\"R\",\"W\"\r\n";
    // Duplicates, 0, 330 and more, fractions and slots past 330 do not make up the tenth.
    std::string unusable =
        nine + "9,\"R\",\"W\"\r\n0,\"R\",\"W\"\r\n330,\"R\",\"W\"\r\n2.5,R,W\r\n";
    for (int k = 14; k <= 330; ++k) unusable += "1,R,W\r\n";
    unusable += "20,R,W\r\n";
    const std::string ended = ten_records() + "1,\"R\"\r\n";
    const std::string empty_line = ten_records() + "\r\n";
    const Case cases[] = {
        {"a missing file", nullptr, "File not found (reading Quarn.Dat)"},
        {"a record cut short", ended.c_str(), "Input past end of file (reading Quarn.Dat)"},
        {"an empty line at the end", empty_line.c_str(),
         "Input past end of file (reading Quarn.Dat)"},
        {"an empty file", "", few},
        {"nine usable ids", unusable.c_str(), few},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        if (c.bytes) dir.write("Quarn.Dat", c.bytes);
        EXPECT_EQ(load_failure(dir), c.text);
    }
}

// The folder of the supplied data files.
const std::filesystem::path supplied = std::filesystem::path(QUARN_SOURCE_DIR) / "data";

// The content rules every supplied bank keeps in slots 1 to 329: ids 1 to 329 in file order,
// references that fit the drill screens and first words as they are typed.
void expect_playable_verses(const VerseBank& bank) {
    for (int k = 1; k <= 329; ++k) {
        const VerseRecord& v = bank.slots[k];
        SCOPED_TRACE(v.reference);
        EXPECT_EQ(v.id, k);
        // The two-player reference line has 19 cells.
        EXPECT_TRUE(!v.reference.empty() && v.reference.size() <= 19);
        // Answers are typed in capitals; longer words would not fit the answer line.
        EXPECT_TRUE(!v.first_word.empty() && v.first_word.size() <= 11);
        EXPECT_EQ(v.first_word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    }
}

TEST(VerseBank, TheSuppliedBankHoldsPlayableVerses) {
    const VerseBank bank = load_verse_bank(supplied);
    expect_playable_verses(bank);
    for (int k = 330; k <= verse_slots; ++k) EXPECT_EQ(bank.slots[k].reference, "") << k;
    EXPECT_EQ(bank.translation, "New International Version");
}

TEST(VerseBank, TheKingJamesBankAsksTheSameReferencesAndNamesItself) {
    const TempFolder dir;
    std::filesystem::copy_file(supplied / "Quarn-KJV.Dat", dir.path / "Quarn.Dat");
    const VerseBank kjv = load_verse_bank(dir.path);
    const VerseBank niv = load_verse_bank(supplied);
    expect_playable_verses(kjv);
    int same_words = 0;
    for (int k = 1; k <= 329; ++k) {
        // So that a run counter asks the same verses in either bank; each names its books as
        // its own translation does.
        std::string niv_reference = niv.slots[k].reference;
        if (niv_reference.starts_with("Song of Songs "))
            niv_reference.replace(0, 13, "Song of Solomon");
        EXPECT_EQ(kjv.slots[k].reference, niv_reference) << k;
        same_words += kjv.slots[k].first_word == niv.slots[k].first_word;
    }
    EXPECT_EQ(same_words, 178);  // the translations differ in the rest
    EXPECT_EQ(kjv.slots[257].reference, "1 Corinthians 13:4");
    EXPECT_EQ(kjv.slots[257].first_word, "CHARITY");
    EXPECT_EQ(niv.slots[257].first_word, "LOVE");
    EXPECT_EQ(kjv.slots[127].reference, "Song of Solomon 2:4");

    // The name record stands last, in slot 330: a slot that is looked at and never asked.
    const VerseRecord& name = kjv.slots[330];
    EXPECT_EQ(name.id, 0);
    EXPECT_EQ(name.reference, "King James Version");
    EXPECT_EQ(name.first_word, "KJV");
    for (int k = 331; k <= verse_slots; ++k) EXPECT_EQ(kjv.slots[k].reference, "") << k;
    EXPECT_EQ(kjv.translation, "King James Version");
}

TEST(VerseBank, TheKingJamesBankIsNeverTakenForQuarnDat) {
    // Both banks stand in a folder seeded with every supplied file; names match only as a whole.
    const TempFolder dir;
    std::filesystem::copy_file(supplied / "Quarn-KJV.Dat", dir.path / "Quarn-KJV.Dat");
    EXPECT_EQ(load_failure(dir), "File not found (reading Quarn.Dat)");
    std::filesystem::copy_file(supplied / "Quarn.Dat", dir.path / "quarn.dat");
    EXPECT_EQ(load_verse_bank(dir.path).translation, "New International Version");
}

TEST(VerseBank, TheFirstRecordWithIdZeroNamesTheTranslation) {
    struct Case {
        const char* name;
        std::string before;  // records in front of ten_records()
        std::string after;   // records behind them
        const char* translation;
    };
    std::string past_330;
    for (int k = 11; k <= 420; ++k) past_330 += "1,R,W\r\n";
    past_330 += "0,\"Geneva Bible\",\"GNV\"\r\n";
    const Case cases[] = {
        {"no record with id 0", "", "", "New International Version"},
        {"first of two", "0,\"King James Version\",\"KJV\"\r\n", "0,\"Other\",\"O\"\r\n",
         "King James Version"},
        {"in a slot the picker never looks at", "", past_330, "Geneva Bible"},
        {"a text of blanks names nothing, the next one does", "0,\"  \",\"X\"\r\n0,,\r\n",
         "0,\"Geneva Bible\",\"GNV\"\r\n", "Geneva Bible"},
        {"only blanks: the default", "0,\" \t \",\"X\"\r\n", "", "New International Version"},
        // Control codes would act on the screen or a terminal; other bytes are glyphs.
        {"control codes and runs of blanks become one blank",
         "0,\"\x1b[2J Reina\r\n\x7f Valera  \x82\x07\",\"RV\"\r\n", "", "[2J Reina Valera \x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        dir.write("Quarn.Dat", c.before + ten_records() + c.after);
        EXPECT_EQ(load_verse_bank(dir.path).translation, c.translation);
    }
}

}  // namespace
}  // namespace quarn
