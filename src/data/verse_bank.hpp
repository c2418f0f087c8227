// The verse bank: the verses drills can ask, loaded once from "Quarn.Dat".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

struct VerseRecord {
    float id = 0;
    std::string reference;
    std::string first_word;
};

inline constexpr int verse_slots = 500;

// The translation of a bank that does not name its own: the one the supplied bank is from.
inline constexpr const char* default_translation = "New International Version";

struct VerseBank {
    // Slots 1 to 500; slot 0 is unused so that slot numbers read as they are written.
    std::vector<VerseRecord> slots = std::vector<VerseRecord>(verse_slots + 1);
    // The Bible the first words come from: the text of the bank's first record with id 0.
    std::string translation = default_translation;
};

VerseBank load_verse_bank(const std::filesystem::path& folder);

}  // namespace quarn
