// Alt with a key, as the PC's keyboard reports it: the letters and digits have Alt scan codes of
// their own. Every front end maps Alt by this one table.
#pragma once

#include <optional>

#include "console/key.hpp"

namespace quarn {

// The PC's Alt key for a letter (either case) or a digit; none for every other key.
std::optional<Key> alt_key(Key k);

}  // namespace quarn
