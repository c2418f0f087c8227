/*
 * Settles which verses a live drill uses and carries that choice from the helper to the server as
 * plain text. live_verses takes the asked references in their order, then fills the remaining
 * drills from the seeded picker. verses_text and verses_of are the two ends of one line format, so
 * a change to either needs the other.
 */
#include "serve/live_verses.hpp"

#include <algorithm>
#include <cctype>

#include "base/line_fields.hpp"
#include "console/cp437.hpp"
#include "live/live_calls.hpp"
#include "verses/verse_picker.hpp"

namespace quarn {
namespace {

// Blank text folds to an empty string, which the caller skips; " john 3:16 " becomes "JOHN 3:16".
std::string folded(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    std::string out(text.substr(first, last - first + 1));
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<std::vector<LiveVerse>> live_verses(const VerseBank& bank, int drills,
                                                  const std::vector<std::string>& references,
                                                  float seed, std::string& why) {
    std::vector<LiveVerse> verses;
    UsedVerseIds used;
    for (const std::string& asked : references) {
        // References beyond the number of drills are not looked up: with 2 drills, a misspelt
        // third one raises no error.
        if (static_cast<int>(verses.size()) == drills) break;
        const std::string wanted = folded(cp437_name(asked));
        if (wanted.empty()) continue;
        // The search starts after slot 0 and passes over records whose id is 0.
        const auto found = std::find_if(
            bank.slots.begin() + 1, bank.slots.end(),
            [&](const VerseRecord& v) { return v.id != 0 && folded(v.reference) == wanted; });
        if (found == bank.slots.end()) {
            why = "No verse " + asked + " in the verse bank.";
            return std::nullopt;
        }
        verses.push_back({found->reference, found->first_word});
        used.push_back(found->id);
    }
    RandomGenerator rng;
    rng.reseed(static_cast<double>(seed));
    // With 5 drills and 2 references found, this picks 3; each id joins the used ones before the
    // next pick.
    while (static_cast<int>(verses.size()) < drills) {
        const PickedVerse picked = pick_verse(bank, used, rng);
        const VerseRecord& v = bank.slots[static_cast<std::size_t>(picked.slot)];
        verses.push_back({v.reference, v.first_word});
        used.push_back(picked.id);
    }
    return verses;
}

std::string verses_text(const std::vector<LiveVerse>& verses) {
    std::string out = "ok";
    for (const LiveVerse& v : verses) {
        out += "\n" + v.reference + "\n" + v.first_word;
    }
    return out;
}

std::optional<std::vector<LiveVerse>> verses_of(std::string_view text, std::string& why) {
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.empty() || lines[0] != "ok") {
        why = lines.size() > 1 ? std::string(lines[1]) : "The verses could not be chosen.";
        return std::nullopt;
    }
    std::vector<LiveVerse> verses;
    // An unpaired last line is dropped: after "ok", three lines give one verse.
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2)
        verses.push_back({std::string(lines[i]), std::string(lines[i + 1])});
    return verses;
}

}  // namespace quarn
