// The game's side of the live drill: the drills the server calls, each the one-player drill
// screen as it is, started at the moment the server gave every page, the answer told back,
// then the result with the standings, and at the end the final standings.
#pragma once

#include "game/game.hpp"
#include "game/step.hpp"

namespace quarn {

// The step, entered when the server's call waits (see key_or_live_call). It ends with the
// live drill: to the instructions, or to another live drill.
Step play_live_drill(Game& g);

}  // namespace quarn
