#include "console/console.hpp"

#include <gtest/gtest.h>

#include "console/scripted_platform.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(Console, PollGivesKeyTextsInOrderAndEmptyWhenNone) {
    ScriptedPlatform p;
    Console c(p);
    EXPECT_EQ(poll_key(c), "");
    p.type("a").press(keys::f1).press(keys::enter);
    EXPECT_EQ(poll_key(c), "a");
    EXPECT_EQ(poll_key(c), std::string("\0\x3b", 2));
    EXPECT_EQ(poll_key(c), "\r");
    EXPECT_EQ(poll_key(c), "");
}

TEST(Console, WaitSleepsUntilTheKeyArrivesAndShowsTheScreenFirst) {
    ScriptedPlatform p;
    Console c(p);
    p.after(3s).type("x");
    print_at(c.screen, 1, 1, 7, 0, "shown");
    c.screen.beeps = 1;
    EXPECT_EQ(wait_any_key(c), "x");
    EXPECT_EQ(p.now(), 3s);
    ASSERT_EQ(p.presented.size(), 1u);
    EXPECT_EQ(row_text(p.presented[0].screen, 1, 1, 5), "shown");
    EXPECT_EQ(p.beeps, 1);
    EXPECT_EQ(c.screen.beeps, 0);
}

TEST(Console, KeyTypedBeforeTheWaitEndsItAtOnce) {
    ScriptedPlatform p;
    Console c(p);
    p.type("q");
    EXPECT_EQ(wait_any_key(c), "q");
    EXPECT_TRUE(p.presented.empty());
    EXPECT_THROW(wait_any_key(c), ScriptExhausted);
}

TEST(Console, TicksRunDuringAWaitAndCanEndIt) {
    ScriptedPlatform p;
    Console c(p);
    int ticks = 0;
    c.timer.arm(1, [&] {
        ++ticks;
        print_at(c.screen, 7, 2, 15, 1, "tick");
        return ticks == 3 ? TickResult::end_wait : TickResult::carry_on;
    });
    c.timer.enable();
    p.after(10s).type("late");
    EXPECT_EQ(next_key(c), std::nullopt);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(p.now(), TickTimer::ticks_to_time(3 * 18));
    // The before_poll hook runs after each tick, before each poll.
    int polls = 0;
    c.timer.disable();
    EXPECT_EQ(next_key(c, [&] { ++polls; }), "l");
    EXPECT_GE(polls, 1);
}

}  // namespace
}  // namespace quarn
