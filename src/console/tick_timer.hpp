// The drill countdown's periodic timer: its arm, enable, hold and disable rules, with the clock
// side as a deadline on the platform's monotonic clock, compared at each safe point.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "console/platform.hpp"

namespace quarn {

// What a tick handler asks of the wait it interrupted.
enum class TickResult { carry_on, end_wait };

class TickTimer {
  public:
    using Clock = std::function<Instant()>;
    using Handler = std::function<TickResult()>;
    enum class State { off, on, held };

    explicit TickTimer(Clock clock) : clock_(std::move(clock)) {}

    void arm(int seconds, Handler handler);
    void enable();
    void hold();
    void disable();
    // The safe point: delivers a due tick to the handler. end_wait when the handler ended the wait.
    TickResult check();

    State state() const { return state_; }
    bool remembered() const { return remembered_; }
    // When a wait must wake to deliver the next tick, only while on: the due time, or a little
    // before it while it is still far.
    std::optional<Instant> next_wake() const;

    // PC clock ticks in a period of n seconds.
    static std::uint32_t interval_for(int seconds);
    // The length of a number of PC clock ticks (65536 / 1193180 s each).
    static Instant ticks_to_time(std::uint64_t ticks);

  private:
    void restart_interval();
    void collect_expiry();

    Clock clock_;
    Handler handler_;
    std::uint32_t interval_ = 18;
    State state_ = State::off;
    bool counting_ = false;
    bool expired_ = false;
    bool remembered_ = false;
    Instant due_{};  // the next expiry while counting
};

}  // namespace quarn
