/*
 * Cuts typed text to length: answers by key count, names to ten characters.
 */
#include "game/game.hpp"

namespace quarn {

std::string AnswerEntry::answer() const {
    return text.substr(0, static_cast<std::size_t>(key_count - 1));
}

std::string display_name(std::string_view name) {
    return to_upper(name.substr(0, 10));
}

}  // namespace quarn
