#include "verses/verse_picker.hpp"

#include <algorithm>

#include "data/fatal_error.hpp"

namespace quarn {

namespace {

// Only these slots and ids are ever asked.
constexpr int picked_slots = 330;
constexpr int draw_range = 330;

bool is_used(const UsedVerseIds& used, float id) {
    return std::find(used.begin(), used.end(), id) != used.end();
}

int first_slot_of(const VerseBank& bank, float id) {
    const int last = std::min(picked_slots, static_cast<int>(bank.slots.size()) - 1);
    for (int slot = 1; slot <= last; ++slot)
        if (bank.slots[static_cast<std::size_t>(slot)].id == id) return slot;
    return 0;
}

// Some id from 1 to 329 that the bank holds and the game has not asked yet.
bool any_left(const VerseBank& bank, const UsedVerseIds& used) {
    for (int id = 1; id < draw_range; ++id)
        if (!is_used(used, static_cast<float>(id)) && first_slot_of(bank, static_cast<float>(id)))
            return true;
    return false;
}

}  // namespace

PickedVerse pick_verse(const VerseBank& bank, const UsedVerseIds& used, RandomGenerator& rng) {
    // The generator passes through every state before it repeats, so every draw value comes
    // round: the loop ends whenever some verse is left, and only then.
    if (!any_left(bank, used)) fatal_error("No verse left to ask", "choosing a verse");
    for (;;) {
        rng.next_value();
        // The whole part of r * 330 for r = S / 2^24, in integers so that it is exact.
        const auto d = static_cast<float>((std::uint64_t{rng.state()} * draw_range) >> 24);
        if (d == 0 || is_used(used, d)) continue;
        if (const int slot = first_slot_of(bank, d)) return {slot, d};
    }
}

}  // namespace quarn
