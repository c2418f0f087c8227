// The game's clock on the terminal: the terminal's monotonic time, standing still while the
// game is paused (suspended, or hidden behind the notice), so that the countdown stands still.
#pragma once

#include "console/platform.hpp"

namespace quarn {

class GameClock {
  public:
    // The game's time at this real time.
    Instant now(Instant real) const { return (pauses_ > 0 ? paused_at_ : real) - paused_for_; }
    // Pauses nest: the clock goes on when the last one ends.
    void pause(Instant real) {
        if (pauses_++ == 0) paused_at_ = real;
    }
    void resume(Instant real) {
        if (pauses_ > 0 && --pauses_ == 0) paused_for_ += real - paused_at_;
    }

  private:
    int pauses_ = 0;
    Instant paused_at_{};
    Instant paused_for_{};  // the length of the pauses that have ended
};

}  // namespace quarn
