#include "verses/verse_picker.hpp"

#include <algorithm>

#include "base/letter_case.hpp"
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

// The slot of an id whose first word fits the entry, or 0. The apostrophes need not be typed.
int fitting_slot_of(const VerseBank& bank, float id, std::size_t longest_answer) {
    const int slot = first_slot_of(bank, id);
    if (slot == 0 || longest_answer == SIZE_MAX) return slot;
    const std::string& word = bank.slots[static_cast<std::size_t>(slot)].first_word;
    return answer_form(word).size() <= longest_answer ? slot : 0;
}

// Some id from 1 to 329 that the bank holds, that fits, and that the game has not asked yet.
bool any_left(const VerseBank& bank, const UsedVerseIds& used, std::size_t longest_answer) {
    for (int id = 1; id < draw_range; ++id)
        if (!is_used(used, static_cast<float>(id)) &&
            fitting_slot_of(bank, static_cast<float>(id), longest_answer))
            return true;
    return false;
}

}  // namespace

PickedVerse pick_verse(const VerseBank& bank, const UsedVerseIds& used, RandomGenerator& rng,
                       std::size_t longest_answer) {
    // The generator passes through every state before it repeats, so every draw value comes
    // round: the loop ends whenever some verse is left, and only then.
    if (!any_left(bank, used, longest_answer))
        fatal_error("No verse left to ask", "choosing a verse");
    for (;;) {
        rng.next_value();
        // The whole part of r * 330 for r = S / 2^24, in integers so that it is exact.
        const auto d = static_cast<float>((std::uint64_t{rng.state()} * draw_range) >> 24);
        if (d == 0 || is_used(used, d)) continue;
        if (const int slot = fitting_slot_of(bank, d, longest_answer)) return {slot, d};
    }
}

}  // namespace quarn
