// A live drill as the projector and the teacher's page see it: the JSON members their polls gain
// while one is on or just over. Pure: from the drill's state and the moment, no clock read.
#pragma once

#include <string>

#include "live/live_drill.hpp"

namespace quarn {

// ",\"live\":{...}" for `live` at `now`: the drill, its phase, reference and countdown, how many
// answered, and between drills the order of the right answers and the standings; with
// `teacher`, every player's state too.
std::string live_view_json(const LiveDrill& live, LiveTime now, bool teacher);

// A phase as the views name it: "drill", "results", "paused" or "over".
const char* live_phase_name(LivePhase phase);

}  // namespace quarn
