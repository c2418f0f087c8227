#include "base/token_bucket.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(TokenBucket, AllowsTheBurstThenTheRate) {
    const auto t0 = TokenBucket::Clock::time_point{} + 1h;
    TokenBucket bucket(3, 2, t0);  // a burst of 3, then 2 a second
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(t0)) << i;
    EXPECT_FALSE(bucket.take(t0));
    EXPECT_EQ(bucket.wait(t0), 500ms);
    EXPECT_FALSE(bucket.take(t0 + 499ms));
    EXPECT_TRUE(bucket.take(t0 + 500ms));
    EXPECT_FALSE(bucket.take(t0 + 500ms));
    // Refused attempts cost nothing; a long pause refills no more than the burst.
    EXPECT_FALSE(bucket.full(t0 + 1s));
    EXPECT_TRUE(bucket.full(t0 + 1h));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.take(t0 + 1h)) << i;
    EXPECT_FALSE(bucket.take(t0 + 1h));
    // A clock read out of order takes nothing back.
    EXPECT_FALSE(bucket.take(t0));
}

}  // namespace
}  // namespace quarn
