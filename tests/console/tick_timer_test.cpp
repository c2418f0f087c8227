/*
 * Drives the timer with a clock that moves only when a test moves it, so due times can be compared
 * exactly. A handler is armed, the timer is put in a state, and check() then delivers a due tick
 * when on, remembers one when held and delivers nothing when off. The order of arm, hold, enable
 * and disable decides whether an interval restarts or goes on.
 */
#include "console/tick_timer.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

// About 988.66 ms, which is no whole number of the 1 ms steps of run_to, so a tick may be seen up
// to 1 ms after it is due.
const Instant interval = TickTimer::ticks_to_time(18);

struct Fixture {
    Instant now{};
    std::vector<Instant> ticks;
    // The clock holds this Fixture's address, as the handler from counter() does, so a Fixture
    // must not be copied or moved.
    TickTimer timer{[this] { return now; }};
    TickTimer::Handler counter() {
        return [this] {
            ticks.push_back(now);
            return TickResult::carry_on;
        };
    }
    // Runs safe points every millisecond up to `until`.
    void run_to(Instant until) {
        // No check is made at `until` itself: from zero, run_to(30s) checks last at 29.999 s and
        // leaves the clock at 30 s.
        for (; now < until; now += 1ms) timer.check();
    }
};

// The period is the seconds times 18.2, rounded to the nearest tick: 3 gives 54.6, so 55. Over
// 86400 seconds the 0.2 adds 17280.
TEST(TickTimer, IntervalAndPeriod) {
    EXPECT_EQ(TickTimer::interval_for(1), 18u);
    EXPECT_EQ(TickTimer::interval_for(3), 55u);
    EXPECT_EQ(TickTimer::interval_for(4), 73u);
    EXPECT_EQ(TickTimer::interval_for(5), 91u);
    EXPECT_EQ(TickTimer::interval_for(86400), 18u * 86400 + 17280);
    EXPECT_NEAR(std::chrono::duration<double>(interval).count(), 0.98866, 0.00001);
}

TEST(TickTimer, EnabledTimerTicksEveryIntervalUntilDisabled) {
    Fixture f;
    f.timer.arm(1, f.counter());
    f.timer.enable();
    f.run_to(3 * interval + 500ms);
    ASSERT_EQ(f.ticks.size(), 3u);
    // Lateness must not add up. Counted from each delivery, the ticks would come at 989, 1978 and
    // 2967 ms, the last 1.02 ms after 3 * interval.
    EXPECT_LE(f.ticks[2] - 3 * interval, 1ms);
    f.timer.disable();
    f.run_to(10s);
    EXPECT_EQ(f.ticks.size(), 3u);
}

TEST(TickTimer, HeldTimerRemembersOneTickHoweverLong) {
    Fixture f;
    f.timer.arm(1, f.counter());
    f.timer.hold();  // off -> held starts a full interval
    EXPECT_EQ(f.timer.state(), TickTimer::State::held);
    f.run_to(30s);
    EXPECT_TRUE(f.ticks.empty());
    EXPECT_TRUE(f.timer.remembered());
    // Arming while held restarts the interval at 30 s but keeps the remembered tick.
    f.timer.arm(1, f.counter());
    f.timer.enable();
    f.timer.check();
    ASSERT_EQ(f.ticks.size(), 1u);  // delivered at once, only one
    EXPECT_EQ(f.ticks[0], 30s);
    const Instant start = f.now;
    f.run_to(start + interval + 2ms);
    ASSERT_EQ(f.ticks.size(), 2u);  // the next a full interval after the arm
    EXPECT_LE(f.ticks[1] - (start + interval), 1ms);
}

TEST(TickTimer, EnableOnARunningTimerDoesNotRestartButArmDoes) {
    Fixture f;
    f.timer.arm(1, f.counter());
    f.timer.enable();
    f.run_to(900ms);
    f.timer.enable();
    f.run_to(interval + 2ms);
    EXPECT_EQ(f.ticks.size(), 1u);
    f.run_to(interval + 900ms);
    f.timer.arm(1, f.counter());  // restarts the interval
    const Instant armed = f.now;
    // The arm came at 1889 ms. The old schedule would have ticked at about 1977 ms, within this
    // stretch, so a second tick here would mean that arm() had not restarted the interval.
    f.run_to(2 * interval + 2ms);
    EXPECT_EQ(f.ticks.size(), 1u);
    f.run_to(armed + interval + 1ms);
    ASSERT_EQ(f.ticks.size(), 2u);
    EXPECT_GE(f.ticks[1], armed + interval);
    EXPECT_LE(f.ticks[1] - (armed + interval), 1ms);
}

// A wait wakes once shortly before the tick, so that its last stretch is short and exact, and
// then at the tick itself.
TEST(TickTimer, WaitsWakeShortlyBeforeTheTickThenOnIt) {
    Fixture f;
    f.timer.arm(1, f.counter());
    f.timer.enable();
    EXPECT_EQ(f.timer.next_wake(), interval - 10ms);
    f.now = interval - 10ms;
    EXPECT_EQ(f.timer.next_wake(), interval);
    f.now = interval + 5ms;  // overdue: wake at once
    EXPECT_EQ(f.timer.next_wake(), interval);
    f.timer.check();
    // The tick was delivered 5 ms late, yet the next is due at 2 * interval: it is counted from
    // the due time, not from the delivery.
    EXPECT_EQ(f.timer.next_wake(), 2 * interval - 10ms);
    f.timer.hold();
    EXPECT_EQ(f.timer.next_wake(), std::nullopt);
}

TEST(TickTimer, OffTimerLosesExpiriesAndDisableForgetsTheRemembered) {
    Fixture f;
    f.timer.arm(1, f.counter());
    f.timer.hold();
    f.run_to(5s);
    EXPECT_TRUE(f.timer.remembered());
    f.timer.disable();
    EXPECT_FALSE(f.timer.remembered());
    EXPECT_EQ(f.timer.next_wake(), std::nullopt);
    f.timer.enable();  // off -> on: a full interval, nothing delivered at once
    f.timer.check();
    EXPECT_TRUE(f.ticks.empty());
}

TEST(TickTimer, HandlerRunsHeldAndAnExpiryDuringItComesNext) {
    Fixture f;
    int depth = 0;
    f.timer.arm(1, [&] {
        EXPECT_EQ(f.timer.state(), TickTimer::State::held);
        ++depth;
        // The clock goes from interval to 3 * interval while the timer is held. The expiry is
        // remembered for the next check instead of running the handler inside itself.
        f.now += 2 * interval;  // a slow handler
        return TickResult::carry_on;
    });
    f.timer.enable();
    f.now = interval;
    f.timer.check();
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(f.timer.state(), TickTimer::State::on);
    f.timer.check();
    EXPECT_EQ(depth, 2);
}

TEST(TickTimer, HandlerMayReplaceItselfWhileItRuns) {
    Fixture f;
    std::string log;
    const std::string tag = "first";  // captured state that dies with the replaced handler
    // The closure owns its copy of tag, so the timer must keep it alive until it returns, even
    // though arm() has already put another handler in its place.
    f.timer.arm(1, [&f, &log, tag] {
        f.timer.arm(1, [&log] {
            log += " second";
            return TickResult::carry_on;
        });
        log += tag;  // still runs after the replacement
        return TickResult::carry_on;
    });
    f.timer.enable();
    f.run_to(2 * interval + 2ms);
    EXPECT_EQ(log, "first second");
}

TEST(TickTimer, HoldOnAnOffTimerStartsAFullInterval) {
    Fixture f;
    f.now = 5s;
    f.timer.arm(1, f.counter());
    f.timer.hold();
    f.now = 5s + interval - 1ms;
    // Going from held to on keeps the interval that hold() began at 5 s, so 1 ms of it is left; a
    // restart would move the tick almost a whole interval later.
    f.timer.enable();
    f.timer.check();
    EXPECT_TRUE(f.ticks.empty());
    f.run_to(5s + interval + 1ms);
    ASSERT_EQ(f.ticks.size(), 1u);
    EXPECT_EQ(f.ticks[0], 5s + interval);
}

}  // namespace
}  // namespace quarn
