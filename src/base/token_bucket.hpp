// A rate with room for a burst: `capacity` tokens, refilled at `per_second`, one taken for each
// thing allowed. Time comes in from the caller, so that tests need no clock.
#pragma once

#include <chrono>

namespace quarn {

class TokenBucket {
  public:
    using Clock = std::chrono::steady_clock;

    // Full at the start: a burst is allowed at once.
    TokenBucket(double capacity, double per_second, Clock::time_point now)
        : capacity_(capacity), per_second_(per_second), tokens_(capacity), at_(now) {}

    // Takes a token and gives true, or gives false and takes nothing.
    bool take(Clock::time_point now);
    // How long from `now` until a token is there (zero when one is).
    Clock::duration wait(Clock::time_point now);
    // Whether the bucket is full again, so that whoever keeps it may forget it.
    bool full(Clock::time_point now) const;

  private:
    void refill(Clock::time_point now);
    double capacity_, per_second_, tokens_;
    Clock::time_point at_;
};

}  // namespace quarn
