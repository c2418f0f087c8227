// Steps whose games are not built yet: each shows a plain screen and, on any key, goes back to
// the player-count question (as a new game), or ends the program cleanly.
#include "flow/steps.hpp"

namespace quarn {

Step check_high_score(Game&) {
    return Step::end;
}

}  // namespace quarn
