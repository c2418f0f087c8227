// The choice of a verse not yet asked in the current game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/verse_bank.hpp"
#include "verses/random_generator.hpp"

namespace quarn {

// The ids asked so far in the current game, in drill order.
using UsedVerseIds = std::vector<float>;

struct PickedVerse {
    int slot = 0;  // 1 to 330
    float id = 0;  // the id drawn, equal to the slot's id
};

// Draws until a verse not yet used comes up whose first word the player can type in at most
// `longest_answer` keys (the two-player entry takes fewer than the one-player one).
PickedVerse pick_verse(const VerseBank& bank, const UsedVerseIds& used, RandomGenerator& rng,
                       std::size_t longest_answer = SIZE_MAX);

}  // namespace quarn
