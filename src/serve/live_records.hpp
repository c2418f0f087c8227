// What a live drill leaves in the folder once it is over: every player's record in the results,
// and each qualifying total in the list. Run in a helper, where a lock wait blocks no one.
#pragma once

#include <filesystem>
#include <string>

#include "live/live_drill.hpp"

namespace quarn {

// Every player's record in the results, and each qualifying total in the list as a game
// enters its own: appended, then the list reloaded, sorted and rewritten under its lock.
// Gives what failed ("" when nothing did).
std::string write_live_records(const std::filesystem::path& folder, const LiveDrill& live);
// The same into the store `conninfo` (--store), on a connection of its own: the qualifying
// totals entered with the list's rules as one batch, and every player's record.
std::string write_live_records_to_store(const std::string& conninfo, const LiveDrill& live);

}  // namespace quarn
