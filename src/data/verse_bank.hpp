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

struct VerseBank {
    // Slots 1 to 500; slot 0 is unused so that slot numbers read as they are written.
    std::vector<VerseRecord> slots = std::vector<VerseRecord>(verse_slots + 1);
};

VerseBank load_verse_bank(const std::filesystem::path& folder);

}  // namespace quarn
