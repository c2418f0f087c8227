/*
 * Spells a key as a string, which may hold a zero byte.
 */
#include "console/key.hpp"

namespace quarn {

std::string Key::text() const {
    if (!extended) return std::string(1, static_cast<char>(code));
    return std::string{'\0', static_cast<char>(code)};
}

}  // namespace quarn
