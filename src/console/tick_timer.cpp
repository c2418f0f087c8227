#include "console/tick_timer.hpp"

namespace quarn {

std::uint32_t TickTimer::interval_for(int seconds) {
    const auto n = static_cast<std::uint32_t>(seconds);
    return 18 * n + n / 5 + (n % 5 == 3 || n % 5 == 4 ? 1 : 0);
}

Instant TickTimer::ticks_to_time(std::uint64_t ticks) {
    // 65536 / 1193180 s per tick; 128-bit so a day's interval cannot overflow.
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * 65536u * 1000000000u;
    return Instant(static_cast<std::int64_t>((ns + 1193180 / 2) / 1193180));
}

// The clock side, done lazily: expiries since the last look collapse into one, and the next
// due time stays on the interval's grid.
void TickTimer::collect_expiry() {
    if (!counting_) return;
    const Instant now = clock_();
    if (now < due_) return;
    const Instant period = ticks_to_time(interval_);
    due_ += period * ((now - due_) / period + 1);
    expired_ = true;
}

void TickTimer::restart_interval() {
    due_ = clock_() + ticks_to_time(interval_);
}

void TickTimer::arm(int seconds, Handler handler) {
    collect_expiry();  // an expiry already due survives the restart, as on a real clock
    handler_ = std::move(handler);
    interval_ = interval_for(seconds);
    restart_interval();
}

void TickTimer::enable() {
    collect_expiry();
    if (state_ == State::off) {
        restart_interval();
        counting_ = true;
    }
    state_ = State::on;
}

void TickTimer::hold() {
    collect_expiry();
    if (state_ == State::off) {
        restart_interval();
        counting_ = true;
    }
    state_ = State::held;
}

void TickTimer::disable() {
    counting_ = false;
    expired_ = false;
    remembered_ = false;
    state_ = State::off;
}

TickResult TickTimer::check() {
    collect_expiry();
    if (expired_) {
        expired_ = false;
        if (state_ != State::off) remembered_ = true;
    }
    if (state_ != State::on || !remembered_ || !handler_) return TickResult::carry_on;
    remembered_ = false;
    state_ = State::held;  // an expiry during the handler is remembered, not nested
    // A copy: the handler may re-arm the timer, which replaces handler_ while it runs.
    const Handler handler = handler_;
    const TickResult result = handler();
    if (result == TickResult::carry_on) state_ = State::on;
    return result;
}

// Waits of the poll kind get slack in proportion to their length (on Linux 0.1 %, about 1 ms
// for a whole interval), so a wait far from the tick ends a little early and the short last
// stretch that follows lands on time.
std::optional<Instant> TickTimer::next_wake() const {
    using namespace std::chrono_literals;
    if (state_ != State::on || !counting_) return std::nullopt;
    const Instant last_stretch = 10ms;
    if (clock_() < due_ - 2 * last_stretch) return due_ - last_stretch;
    return due_;
}

}  // namespace quarn
