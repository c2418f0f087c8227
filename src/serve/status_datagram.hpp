// What a game tells the server about where it is: one datagram a status on the game's status
// channel, written by the game and read back by the server for the teacher's page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/classroom.hpp"

namespace quarn {

// A status is a few short lines; anything longer is no status of ours.
inline constexpr std::size_t status_limit = 256;

// The datagram a game sends: screen, players, drill and the two scores, a line each.
std::string status_datagram(const PlayerStatus& status);

// A datagram read back as the JSON members of the teacher's player entry after its name
// ("screen", "players", "drill", "scores"); none when it is not one a game sends. The bytes
// come from a game process, so anything may be there.
std::optional<std::string> status_members(std::string_view datagram);

}  // namespace quarn
