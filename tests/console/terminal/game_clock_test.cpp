#include "console/terminal/game_clock.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(GameClock, StandsStillWhilePausedAndGoesOnFromThereAfter) {
    GameClock clock;
    EXPECT_EQ(clock.now(5s), 5s);
    clock.pause(5s);
    EXPECT_EQ(clock.now(9s), 5s);
    // A suspend behind the notice: the clock goes on only when both have ended.
    clock.pause(9s);
    clock.resume(12s);
    EXPECT_EQ(clock.now(13s), 5s);
    clock.resume(20s);
    EXPECT_EQ(clock.now(20s), 5s);
    EXPECT_EQ(clock.now(21s), 6s);
    // A resume without a pause changes nothing.
    clock.resume(22s);
    EXPECT_EQ(clock.now(23s), 8s);
}

}  // namespace
}  // namespace quarn
