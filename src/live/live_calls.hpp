// What passes between the live drill's owner, the server, and each game taking part: the
// server's calls and the game's answers, and their datagrams on the game's status channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/live_drill.hpp"

namespace quarn {

struct LiveRank {
    std::string name;  // the name as the game's screens show it: code page 437, upper case
    float total = 0;
    friend bool operator==(const LiveRank&, const LiveRank&) = default;
};

struct LiveCall {
    enum class Kind {
        wait,       // taken into the live drill: wait for drill `drill`
        drill,      // drill `drill` of `drills` starts at `starts_at` with this verse
        stop,       // drill `drill` was ended by the teacher
        standings,  // after drill `drill`: this player's place among `players`, and the leader
        over,       // the end: this player's place and total, the first three
    };
    Kind kind = Kind::wait;
    int drill = 0;
    int drills = 0;
    LiveVerse verse;
    LiveTime starts_at{};  // on the machine's monotonic clock
    int place = 0;
    int players = 0;
    float total = 0;
    std::vector<LiveRank> leaders;  // standings: the leader; over: up to three
    friend bool operator==(const LiveCall&, const LiveCall&) = default;
};

// Every datagram of ours starts with its kind's word and holds lines; a status datagram
// (which starts with a screen's name) never starts with these.
std::string call_datagram(const LiveCall& call);
std::optional<LiveCall> parse_call(std::string_view datagram);

std::string answer_datagram(const LiveAnswer& answer);
// None when the datagram is not an answer.
std::optional<LiveAnswer> parse_answer(std::string_view datagram);

// The calls' datagrams stay below this, so that one is never cut.
inline constexpr std::size_t live_datagram_limit = 512;

}  // namespace quarn
