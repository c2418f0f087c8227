// What the teacher may do to the folder's high-score list from the server: start it anew (the
// old list kept) and take one entry out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/stop_signal.hpp"
#include "data/high_score_file.hpp"

namespace quarn {

// Keeps TOP.DAT as the first free "TOP.DAT.N" (N = 1, 2, ...; never overwriting one),
// then puts `fresh_list` (the supplied list's bytes) in its place, all under the list's lock. A
// missing TOP.DAT is no backup (gives ""). Gives the backup's file name. FatalError on
// failure, the list then as it was.
std::string start_new_list(const std::filesystem::path& folder, std::string_view fresh_list,
                           const Cancel* cancel = nullptr);

// Removes the entry at `place` (1-based) of the list sorted as the game sorts it, when
// `still_it(entry)` says it is still the one the teacher saw; false, nothing written,
// otherwise or when there is no such place. All or nothing under the list's lock.
bool remove_high_score(const std::filesystem::path& folder, int place,
                       const std::function<bool(const HighScoreEntry&)>& still_it,
                       const Cancel* cancel = nullptr);

}  // namespace quarn
