// What the server's descriptors are shared out as, and which connection goes to make room.
#include "serve/connection_caps.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace quarn {
namespace {

TEST(Caps, SizedFromTheDescriptors) {
    const struct {
        std::size_t descriptors, max_players, games, connections, per_client;
    } cases[] = {
        {1024, 100, 100, 264, 132},       // Debian's usual soft limit, the default places
        {1024, 10, 10, 256, 128},         // never fewer than 256 when there is room
        {20000, 1100, 1100, 2264, 1132},  // a thousand joining at once
        {1048576, 99999, 99999, 4096, 2048},
        {1024, 2000, 480, 480, 240},  // too few descriptors: the places give way too
        {128, 200, 32, 32, 16},       // ulimit -n 128
        {10, 5, 1, 1, 1},             // whatever the limit, one of each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.descriptors) + " " + std::to_string(c.max_players));
        const Caps caps = caps_for(c.descriptors, c.max_players);
        EXPECT_EQ(caps.games, c.games);
        EXPECT_EQ(caps.connections, c.connections);
        EXPECT_EQ(caps.per_client, c.per_client);
        if (c.descriptors > reserved_descriptors) {
            EXPECT_LE(caps.games + caps.connections + reserved_descriptors, c.descriptors);
        }
    }
}

TEST(Caps, TheSoftDescriptorLimitIsRaisedToTheHardOne) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const std::size_t got = raise_descriptor_limit();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(got, std::min<std::size_t>(after.rlim_cur, 1 << 20));
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST(ConnectionCaps, AClientMakesRoomFromItsOwnAndAFullServerFromTheBiggest) {
    Caps caps;
    caps.connections = 6;
    caps.per_client = 3;
    ConnectionCaps held(caps);
    using Ids = std::vector<ConnectionCaps::Id>;
    EXPECT_EQ(held.admit("a", 1), Ids{});
    EXPECT_EQ(held.admit("a", 2), Ids{});
    EXPECT_EQ(held.admit("a", 3), Ids{});
    // The flooder's own oldest goes, never another client's.
    EXPECT_EQ(held.admit("a", 4), Ids{1});
    held.renew(2);  // answered, and waiting again: 3 is now a's oldest
    EXPECT_EQ(held.admit("a", 5), Ids{3});
    EXPECT_EQ(held.of("a"), 3U);
    EXPECT_EQ(held.admit("b", 6), Ids{});
    EXPECT_EQ(held.admit("b", 7), Ids{});
    EXPECT_EQ(held.admit("c", 8), Ids{});
    EXPECT_EQ(held.size(), 6U);
    // Full: the client holding the most gives way, its oldest first.
    EXPECT_EQ(held.admit("d", 9), Ids{4});
    EXPECT_EQ(held.admit("d", 10), Ids{2});
    EXPECT_EQ(held.of("a"), 1U);
    held.release(6);
    held.release(6);  // twice is once
    EXPECT_EQ(held.admit("e", 11), Ids{});
    EXPECT_EQ(held.size(), 6U);
    for (const ConnectionCaps::Id id : {5, 7, 8, 9, 10, 11}) held.release(id);
    EXPECT_EQ(held.size(), 0U);
    EXPECT_EQ(held.of("d"), 0U);
}

}  // namespace
}  // namespace quarn
