#include "serve/companion.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <string>
#include <vector>

namespace quarn {
namespace {

// The server's end of a companion's channel, with the companion's end held by the test.
struct Channel {
    boost::asio::io_context io;
    CompanionChannel channel;
    int companion = -1;
    std::vector<std::string> heard;
    std::vector<std::vector<std::string>> gone;  // each time `gone` was told: what was unsent

    Channel() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        const int small = 4096;  // so that a few datagrams fill it
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        companion = ends[1];
        channel.run(io, ends[0], 1024,
                    {[this](std::string_view d) { heard.emplace_back(d); },
                     [this](const std::deque<std::string>& unsent) {
                         gone.emplace_back(unsent.begin(), unsent.end());
                     }});
    }
    ~Channel() {
        if (companion >= 0) ::close(companion);
    }
    std::string read_one() const {
        std::string buffer(2048, '\0');
        const ssize_t n = ::recv(companion, buffer.data(), buffer.size(), MSG_DONTWAIT);
        return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : "";
    }
    void turn() {
        io.restart();
        io.poll();
    }
};

TEST(CompanionChannel, WhatWaitsIsSentInOrderAndWhatIsUnsentAtTheEndIsHandedBackOnce) {
    Channel c;
    const std::string big(1000, 'x');
    // The companion reads nothing: the channel fills and the rest waits, in order.
    int queued = 0;
    while (queued < 40 && c.channel.send(big + std::to_string(queued), 100)) ++queued;
    ASSERT_EQ(queued, 40);
    EXPECT_FALSE(c.channel.send("over the limit", 10)) << "the queue's limit holds";
    c.turn();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.read_one(), big + std::to_string(i));
        c.turn();
    }
    // The companion speaks, then ends: what it said is heard, what waits is handed back once.
    ASSERT_EQ(::send(c.companion, "ready", 5, 0), 5);
    c.turn();
    EXPECT_EQ(c.heard, std::vector<std::string>{"ready"});
    ::close(c.companion);
    c.companion = -1;
    c.turn();
    c.channel.send("late", 100);
    c.turn();
    ASSERT_EQ(c.gone.size(), 1U);
    ASSERT_FALSE(c.gone[0].empty());
    EXPECT_EQ(c.gone[0].back(), big + "39");
    EXPECT_TRUE(c.channel.gone());
    EXPECT_FALSE(c.channel.send("after", 100)) << "nothing is queued for a companion gone";
}

}  // namespace
}  // namespace quarn
