// The slow-down of wrong teacher's keys, and who a connection counts as.
#include "serve/wrong_keys.hpp"

#include <gtest/gtest.h>

#include "serve/client_address.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(WrongKeys, SlowedPerClientAndInTotal) {
    const auto t0 = WrongKeys::Clock::time_point{} + 1h;
    WrongKeys keys(t0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(keys.attempt("10.0.0.1", t0).allowed) << i;
        keys.wrong("10.0.0.1", t0);
    }
    const WrongKeys::Attempt sixth = keys.attempt("10.0.0.1", t0);
    EXPECT_FALSE(sixth.allowed);
    EXPECT_TRUE(sixth.first_refusal);
    EXPECT_EQ(sixth.retry_after, 10s);
    const WrongKeys::Attempt seventh = keys.attempt("10.0.0.1", t0 + 1s);
    EXPECT_FALSE(seventh.allowed);
    EXPECT_FALSE(seventh.first_refusal);
    EXPECT_EQ(seventh.retry_after, 9s);
    // Another client is not held up by the first.
    EXPECT_TRUE(keys.attempt("10.0.0.2", t0).allowed);
    // Ten seconds on, one more, which tells of the two refused meanwhile.
    const WrongKeys::Attempt later = keys.attempt("10.0.0.1", t0 + 10s);
    EXPECT_TRUE(later.allowed);
    EXPECT_EQ(later.refused_before, 2U);
    keys.wrong("10.0.0.1", t0 + 10s);
    EXPECT_FALSE(keys.attempt("10.0.0.1", t0 + 10s).allowed);

    // Many clients at once are held to the total: 20 at once, then one a second.
    WrongKeys many(t0);
    int allowed = 0;
    for (int second = 0; second < 10; ++second)
        for (int client = 0; client < 100; ++client) {
            const std::string name = "10.1.0." + std::to_string(client);
            const auto now = t0 + std::chrono::seconds(second);
            if (!many.attempt(name, now).allowed) continue;
            ++allowed;
            many.wrong(name, now);
        }
    EXPECT_EQ(allowed, 20 + 9);
}

TEST(WrongKeys, RemembersBoundedlyMany) {
    const auto t0 = WrongKeys::Clock::time_point{} + 1h;
    WrongKeys keys(t0);
    for (std::size_t i = 0; i < 3 * WrongKeys::clients_limit; ++i)
        (void)keys.attempt("c" + std::to_string(i), t0 + std::chrono::seconds(i));
    EXPECT_LE(keys.clients(), WrongKeys::clients_limit);
}

TEST(ClientAddress, IPv4WholeAndIPv6ByItsSlash64) {
    const struct {
        const char* address;
        const char* client;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client_of(boost::asio::ip::make_address(c.address)), c.client) << c.address;
}

}  // namespace
}  // namespace quarn
