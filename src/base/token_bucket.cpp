/*
 * Credits tokens only when asked: take and wait first add what the time since at_ has earned, up
 * to the capacity, while full works out the same sum and stores nothing.
 */
#include "base/token_bucket.hpp"

#include <algorithm>

namespace quarn {

void TokenBucket::refill(Clock::time_point now) {
    // at_ never moves back, so no span is credited twice.
    if (now <= at_) return;
    const double seconds = std::chrono::duration<double>(now - at_).count();
    tokens_ = std::min(capacity_, tokens_ + seconds * per_second_);
    at_ = now;
}

bool TokenBucket::take(Clock::time_point now) {
    refill(now);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

TokenBucket::Clock::duration TokenBucket::wait(Clock::time_point now) {
    refill(now);
    if (tokens_ >= 1) return Clock::duration::zero();
    if (per_second_ <= 0) return Clock::duration::max();
    const std::chrono::duration<double> seconds((1 - tokens_) / per_second_);
    // Rounded up, so that the wait does not end a fraction early: 0.25 tokens at 0.5 a second wait
    // 1.5 s.
    return std::chrono::ceil<Clock::duration>(seconds);
}

bool TokenBucket::full(Clock::time_point now) const {
    const double seconds = now > at_ ? std::chrono::duration<double>(now - at_).count() : 0;
    return tokens_ + seconds * per_second_ >= capacity_;
}

}  // namespace quarn
