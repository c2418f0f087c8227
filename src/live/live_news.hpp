// What passes between the servers of one class for a live drill run by one of them, the
// owner: its calls to the other servers' games, and their joins, answers, leavings and
// teachers' actions back, as records packed into payloads that fit a PostgreSQL NOTIFY. And
// the clock the servers share: the wall clock, each drill's start converted to and from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/live_drill.hpp"

namespace quarn {

struct LiveNews {
    enum class Kind {
        announce,  // owner to all: a live drill starts; your players at the title, tell them
        call,      // owner to a server: a call for its game `player` (`text`: its datagram, the
                   // start on the wall clock)
        end,       // owner to all: the live drill is over and given back
        join,      // to the owner: game `player` stands where it may take part (`text`: name)
        answer,    // to the owner: game `player`'s answer (`text`: its datagram)
        gone,      // to the owner: game `player` has left the live drill
        act,       // to the owner: a teacher's "pause", "skip" or "end"
        beat,      // to the owner: this server still follows (every `live_follower_beat`)
    };
    Kind kind = Kind::announce;
    PlayerId player = 0;  // the game's id on its own server
    std::string text;
    friend bool operator==(const LiveNews&, const LiveNews&) = default;
};

// The servers' names: made at each start, letters, digits and '-', at most 64.
bool valid_server_name(std::string_view name);
// Sent to every server, not one.
inline constexpr std::string_view every_server = "*";

struct NewsPayload {
    std::string from, to;
    std::vector<LiveNews> news;
};

// A NOTIFY payload is below 8000 bytes.
inline constexpr std::size_t news_payload_limit = 7900;
// The records `news` from `from` to `to`, in as few payloads as fit the limit, in order; each
// payload carries a number of its own (`sequence`, counted on), since PostgreSQL sends equal
// payloads of one transaction once. A record too long for any payload is left out.
std::vector<std::string> news_payloads(std::string_view from, std::string_view to,
                                       const std::vector<LiveNews>& news, std::uint64_t& sequence);
// None when the payload is not ours; a record within it that cannot be read is left out.
std::optional<NewsPayload> parse_news_payload(std::string_view payload);

// Wall-clock time, since the epoch. On one machine each process's wall and monotonic clocks
// stand the same distance apart, so a start converted there and back is the same moment; on
// several, as good as their NTP.
using WallTime = std::chrono::nanoseconds;
// The wall clock less the monotonic clock, now.
LiveTime wall_offset();
inline WallTime wall_of(LiveTime t, LiveTime offset) {
    return t + offset;
}
inline LiveTime local_of(WallTime t, LiveTime offset) {
    return t - offset;
}
// A drill call's datagram with its start moved by `by` (to the wall clock, or back); other
// calls as they are. None when it is not a call.
std::optional<std::string> call_moved(std::string_view datagram, LiveTime by);

}  // namespace quarn
