// The verses of a live drill: chosen from the folder's verse bank (in a helper, as that reads
// the folder), and their text on the way back from the helper to the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/verse_bank.hpp"
#include "live/live_drill.hpp"

namespace quarn {

// The verses of a live drill of `drills` drills: the teacher's references first (matched to
// the bank's without regard to case or surrounding blanks), then the game's own choice
// seeded with `seed`, never one verse twice. None, with `why`, for a reference not in the bank.
std::optional<std::vector<LiveVerse>> live_verses(const VerseBank& bank, int drills,
                                                  const std::vector<std::string>& references,
                                                  float seed, std::string& why);

// The verses as the helper gives them back: "ok", then the reference and the first word of
// each on lines of their own; or "no" and why.
std::string verses_text(const std::vector<LiveVerse>& verses);
// The verses of that text; none, with `why`, when it says "no".
std::optional<std::vector<LiveVerse>> verses_of(std::string_view text, std::string& why);

}  // namespace quarn
