// Under --store: the live drill's link to the other servers, a process of its own forked at
// start-up with a PostgreSQL connection of its own (src/store/live_store.hpp), so that the
// news of a live drill never waits behind a batch of the games' writes and the server's
// process never blocks. It takes the owner's lock, publishes the owner's pages, sends and
// hears the news, and watches a remote owner's life; the server hears it on the event loop.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/companion.hpp"
#include "store/live_store.hpp"

namespace quarn {

// The words between the server and its link. To the link: "own", "free", "notify" (a news
// payload), "publish" (a LiveShown), "watch" (an owner's name, or none). From it: "owned"
// ("1" or "0"), "news" (a payload for this server), "shown" (the row, or none), "gone" (the
// owner watched, no longer there), "lost" (the lock, with the store's connection).
struct LinkMessage {
    std::string word;
    std::string body;
};
std::string link_datagram(const LinkMessage& m);
std::optional<LinkMessage> parse_link_datagram(std::string_view datagram);
// A LiveShown as a message's body, and back (none when it is not one).
std::string shown_text(const LiveShown& s);
std::optional<LiveShown> shown_of(std::string_view text);

// The largest message: a class's teacher's view, thousands of players.
inline constexpr std::size_t link_message_limit = std::size_t{1} << 20;

class LiveLink {
  public:
    LiveLink() = default;
    ~LiveLink();
    LiveLink(const LiveLink&) = delete;
    LiveLink& operator=(const LiveLink&) = delete;

    // Forks the link's process, which connects as `name` ("" for the why) to `conninfo`;
    // false, with the line that says why, when it could not.
    bool start(const std::string& conninfo, const std::string& name, std::string& why);
    // On the event loop from now on: each message from the link to `heard`.
    void run(boost::asio::io_context& io, std::function<void(const LinkMessage&)> heard,
             std::function<void(const std::string&)> log);
    // Queued while the channel is full; false when the link is gone or the queue is full.
    bool send(const LinkMessage& m);
    pid_t pid() const { return pid_; }
    void stop();

  private:
    pid_t pid_ = -1;
    int fd_ = -1;  // the channel's end until it runs
    CompanionChannel channel_;
    std::function<void(const LinkMessage&)> heard_;
    std::function<void(const std::string&)> log_;
};

}  // namespace quarn
