// The processes the server forks at start-up, beside its zygote, to hold what may block (a
// PostgreSQL connection) away from its one thread: the store's process and the live drill's
// link. Their start is the same: a datagram channel, a fork while the server has one thread,
// and the companion's first word back.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct CompanionEnd {
    pid_t pid = -1;
    int fd = -1;  // the server's end of the channel
};

// Forks `main`, which must not return, as the companion `what` ("the store's process"), named
// `name` for ps: its end of the channel (room for datagrams of `message_limit`, where the
// system allows) at descriptor `child_fd` and nothing else open, the signals as a program
// starts with them (SIGPIPE ignored), ended with the server. Gives the server's end and the
// companion's first datagram in `first` ("" when it ended before saying anything); false, with
// why, when it could not be forked.
bool start_companion(const std::string& what, const char* name, int child_fd,
                     std::size_t message_limit, const std::function<void()>& main,
                     CompanionEnd& end, std::string& first, std::string& why);

// The server's end of a companion's channel, on the event loop: datagrams queued while the
// channel is full, each one that comes handed to `heard`, and `gone` told once when the
// companion has ended, with what was still queued.
class CompanionChannel {
  public:
    struct Hooks {
        std::function<void(std::string_view)> heard;
        std::function<void(std::deque<std::string>& unsent)> gone;
    };
    CompanionChannel() = default;
    ~CompanionChannel() { stop(); }
    CompanionChannel(const CompanionChannel&) = delete;
    CompanionChannel& operator=(const CompanionChannel&) = delete;

    // Takes `fd` (the channel's server end) and reads datagrams of up to `message_limit`.
    void run(boost::asio::io_context& io, int fd, std::size_t message_limit, Hooks hooks);
    // Queued behind those waiting (and handed to `gone` if the companion ends before it is
    // sent); false, and nothing queued, when the companion is gone, the channel not running,
    // or `queue_limit` datagrams wait already.
    bool send(std::string datagram, std::size_t queue_limit);
    // Sent now, or dropped when the channel is full: for what the next one tells again.
    void send_or_drop(const std::string& datagram);
    bool gone() const { return gone_; }
    bool running() const { return channel_ && !gone_; }
    boost::asio::any_io_executor executor() { return channel_->get_executor(); }
    void stop();

  private:
    void flush();
    void watch();
    void end();

    std::shared_ptr<boost::asio::posix::stream_descriptor> channel_;
    int fd_ = -1;
    Hooks hooks_;
    std::deque<std::string> waiting_;
    std::vector<char> buffer_;
    bool writing_ = false;
    bool gone_ = false;
};

}  // namespace quarn
