/*
 * Pins the random sequence, and the verse choice built on it, to exact numbers. RandomGenerator
 * carries a 24-bit state that reseed partly overwrites and next_value advances; pick_verse draws
 * from it until an id can be asked, then returns that id with its slot. Sequences are compared
 * after reseeding a new generator, and end states are compared to show how many draws the picks
 * consumed. The caller adds each answer to the used ids itself.
 */
#include <gtest/gtest.h>

#include "data/fatal_error.hpp"
#include "verses/random_generator.hpp"
#include "verses/verse_picker.hpp"

namespace quarn {
namespace {

// Scales the state to 0 through 329: 12832451 * 330 / 2^24 is about 252.4, giving 252. The product
// can reach about 5.5e9, hence the 64-bit widening.
int draw_of(const RandomGenerator& rng) {
    return static_cast<int>((std::uint64_t{rng.state()} * 330) >> 24);
}

TEST(RandomGenerator, FirstGameValuesForKnownRunCounters) {
    struct Case {
        const char* name;
        double x;
        // The 16 bits that reseed puts above the low byte. In these cases they are the XOR of the
        // two highest 16-bit words of x as a double: 32767 is 0x40DFFFC000000000, and 0x40DF ^
        // 0xFFC0 is 0xBF1F.
        std::uint32_t m;
        std::uint32_t first;  // first result times 2^24
        std::vector<int> draws;
    };
    const Case cases[] = {
        {"1", 1, 0x3FF0, 12832451, {252, 34, 202, 309, 35, 35}},
        {"2", 2, 0x4000, 237251, {4, 200, 117, 315, 98, 259}},
        {"0", 0, 0x0000, 12820163, {252, 118, 35, 233, 15, 177}},
        {"32767", 32767, 0xBF1F, 12730819, {250, 221, 91, 286, 182, 21}},
        {"-32768", -32768, 0xC0E0, 65219, {1, 45, 87, 242, 154, 256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RandomGenerator rng;
        rng.reseed(c.x);
        // Holds because a new generator's low byte is zero and reseed leaves that byte alone.
        EXPECT_EQ(rng.state(), c.m * 256);
        EXPECT_EQ(rng.next_value(), static_cast<float>(c.first) / 16777216.0f);
        std::vector<int> draws{draw_of(rng)};
        for (int i = 1; i < 6; ++i) {
            const float r = rng.next_value();
            EXPECT_TRUE(r >= 0 && r < 1);
            draws.push_back(draw_of(rng));
        }
        EXPECT_EQ(draws, c.draws);
    }
}

TEST(RandomGenerator, StartsAtItsInitialStateAndReseedKeepsTheLowBits) {
    RandomGenerator rng;
    EXPECT_EQ(rng.next_value(), 11837123.0f / 16777216.0f);
    const std::uint32_t low = rng.state() & 0xFF;
    // If the low byte were zero, keeping it and clearing it would look the same below.
    ASSERT_NE(low, 0u);
    rng.reseed(1);
    EXPECT_EQ(rng.state(), 0x3FF000u | low);
    // Counters beyond 32767 are taken by their bit pattern like any other.
    rng.reseed(40000);
    // 40000 is 0x40E3880000000000 as a double, and 0x40E3 ^ 0x8800 is 0xC8E3.
    EXPECT_EQ(rng.state(), (0xC8E3u << 8) | low);
}

// Slots 1 to 330 hold the ids 1 to 330 in order.
VerseBank counting_bank() {
    VerseBank bank;
    for (int k = 1; k <= 330; ++k) bank.slots[k].id = static_cast<float>(k);
    return bank;
}

TEST(PickVerse, TenDrillsOfAFirstGameSeededWithOne) {
    const VerseBank bank = counting_bank();
    RandomGenerator rng;
    rng.reseed(1);
    UsedVerseIds used;
    std::vector<float> asked;
    for (int drill = 1; drill <= 10; ++drill) {
        const PickedVerse v = pick_verse(bank, used, rng);
        EXPECT_EQ(bank.slots[v.slot].id, v.id);
        asked.push_back(v.id);
        if (drill < 10) used.push_back(v.id);
    }
    EXPECT_EQ(asked, (std::vector<float>{252, 34, 202, 309, 35, 251, 87, 17, 244, 229}));
    // The sixth draw gives 35 again, which is already used, so 251 is drawn in its place: ten
    // verses cost eleven draws.
    RandomGenerator eleven;
    eleven.reseed(1);
    for (int i = 0; i < 11; ++i) eleven.next_value();
    EXPECT_EQ(rng.state(), eleven.state());
}

TEST(PickVerse, AsksOnlyTheLowestSlotOfAnIdFromOneTo329InSlotsUpTo330) {
    // Id 252 is missing, 34 sits in slots 3 and 7, and the ids 0, 330 and a verse in slot 331
    // can never be asked.
    VerseBank bank;
    const float ids[] = {0, 330, 34, 5, 6, 8, 34, 9, 10, 11, 12, 13, 14};
    for (int k = 1; k <= 13; ++k) bank.slots[k].id = ids[k - 1];
    bank.slots[331].id = 100;

    RandomGenerator rng;
    rng.reseed(1);
    const PickedVerse first = pick_verse(bank, {}, rng);
    EXPECT_EQ(first.id, 34);  // 252 was drawn first, then redrawn
    EXPECT_EQ(first.slot, 3);
    RandomGenerator two;
    two.reseed(1);
    two.next_value();
    two.next_value();
    EXPECT_EQ(rng.state(), two.state());

    for (int i = 0; i < 300; ++i) {
        // Marking id 34 as used bars both of its slots, so slot 7 cannot stand in for slot 3.
        const PickedVerse v = pick_verse(bank, {34, 5}, rng);
        EXPECT_TRUE(v.slot >= 4 && v.slot <= 13 && v.slot != 7) << v.slot;
        EXPECT_EQ(bank.slots[v.slot].id, v.id);
    }
}

TEST(PickVerse, LeavesOutFirstWordsLongerThanTheEntryTakes) {
    // Seeded with 1 the first draw is 252, then 34.
    VerseBank bank = counting_bank();
    for (VerseRecord& v : bank.slots) v.first_word = "IN";
    bank.slots[252].first_word = "BIENAVENTURADOS";
    struct Case {
        const char* name;
        std::string word;  // the first word of verse 252
        // The limit counts letters, not characters: BIENAVENTURAD'A has 15 characters but 14
        // letters.
        std::size_t longest;
        float first;
    };
    const Case cases[] = {
        {"no limit, as the one-player game", "BIENAVENTURADOS", SIZE_MAX, 252},
        {"15 letters where 14 fit", "BIENAVENTURADOS", 14, 34},
        {"14 letters fit", "BIENAVENTURADA", 14, 252},
        {"the apostrophe need not be typed", "BIENAVENTURAD'A", 14, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bank.slots[252].first_word = c.word;
        RandomGenerator rng;
        rng.reseed(1);
        EXPECT_EQ(pick_verse(bank, {}, rng, c.longest).id, c.first);
    }
    // Nothing that fits is left: the game fails instead of drawing for ever.
    VerseBank long_words;
    long_words.slots[1] = {7, "R", "BIENAVENTURADOS"};
    RandomGenerator rng;
    EXPECT_THROW(pick_verse(long_words, {}, rng, 14), FatalError);
}

TEST(PickVerse, ABankWithNothingLeftToAskFailsInsteadOfWaiting) {
    VerseBank bank;
    bank.slots[1].id = 7;
    bank.slots[400].id = 8;
    RandomGenerator rng;
    EXPECT_THROW(pick_verse(VerseBank{}, {}, rng), FatalError);
    // Id 8 sits in slot 400, beyond the last slot that can be asked, so nothing remains once 7 is
    // used.
    EXPECT_THROW(pick_verse(bank, {7}, rng), FatalError);
    EXPECT_EQ(pick_verse(bank, {}, rng).slot, 1);
}

}  // namespace
}  // namespace quarn
