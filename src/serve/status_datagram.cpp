/*
 * Writes a player's status as five lines of text and turns such text back into JSON members. The
 * writer and the reader must agree on the number and order of the lines. The reader gives nothing
 * at all unless every line passes its check, so no half-read status gets through.
 */
#include "serve/status_datagram.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "console/web/web_messages.hpp"
#include "serve/json.hpp"

namespace quarn {
namespace {

bool known_screen(std::string_view screen) {
    namespace n = status_screens;
    for (const std::string_view s :
         {n::title, n::instructions, n::players, n::set_up, n::drill, n::final_score, n::high_score,
          n::play_again, n::leaving, n::live_drill})
        if (s == screen) return true;
    return false;
}

template <typename Number>
bool whole_text_as(std::string_view text, Number& value) {
    // Empty text, a leading space or a plus sign fails here; the check of the end pointer below
    // also refuses a tail, so "12x" is no number.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::string status_datagram(const PlayerStatus& s) {
    return std::string(s.screen) + "\n" + std::to_string(s.players) + "\n" +
           std::to_string(s.drill) + "\n" + number_json(s.scores[0]) + "\n" +
           number_json(s.scores[1]);
}

std::optional<std::string> status_members(std::string_view datagram) {
    if (datagram.size() > status_limit) return std::nullopt;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(datagram.find('\n', at), datagram.size());
        lines.push_back(datagram.substr(at, end - at));
        // The last line needs no newline after it. A sixth line is enough to refuse the datagram,
        // so splitting stops there.
        if (end == datagram.size() || lines.size() > 5) break;
        at = end + 1;
    }
    if (lines.size() != 5 || !known_screen(lines[0])) return std::nullopt;
    int players = 0, drill = 0;
    std::array<float, 2> scores{};
    if (!whole_text_as(lines[1], players) || players < 0 || players > 2 ||
        !whole_text_as(lines[2], drill) || drill < 0 || drill > 99 ||
        !whole_text_as(lines[3], scores[0]) || !whole_text_as(lines[4], scores[1]))
        return std::nullopt;
    std::string out = "\"screen\":" + json_string(lines[0]) +
                      ",\"players\":" + std::to_string(players) +
                      ",\"drill\":" + std::to_string(drill) + ",\"scores\":[";
    // Both scores had to be readable, but only the players' own are given: with players at 1 the
    // second is left out.
    for (int i = 0; i < players; ++i)
        out += (i ? "," : "") + number_json(scores[static_cast<std::size_t>(i)]);
    return out + "]";
}

}  // namespace quarn
