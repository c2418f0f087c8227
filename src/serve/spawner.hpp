// The server's games and helpers: a process for every game, forked by the zygote (made at
// start-up), which keeps its player's socket and tells the server where it is over a status
// channel of its own; and a short helper forked for each of the teacher's list actions. A game
// counts until its status channel closes, which it does as it ends; the helpers and the zygote
// are the server's children and reaped. All are ended when the server stops.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "console/platform.hpp"
#include "console/web/web_platform.hpp"
#include "game/classroom.hpp"
#include "serve/live_host.hpp"
#include "serve/zygote.hpp"

namespace quarn {

class Spawner {
  public:
    Spawner(boost::asio::io_context& io, Zygote& zygote, std::ostream& err);
    ~Spawner();
    Spawner(const Spawner&) = delete;
    Spawner& operator=(const Spawner&) = delete;

    // Starts reaping.
    void start();
    // The one place a game starts: a process of its own, forked by the zygote, for the
    // WebSocket upgrade `request` read from `socket`, its player joining as `name`. A failure is
    // said on the error stream.
    void start_game(boost::asio::ip::tcp::socket socket, const UpgradeRequest& request,
                    std::string name);
    // Runs `work` in a helper process of its own and gives its text to `done` on the event
    // loop once the helper has closed its end; none when it gave nothing (it failed, or was
    // ended). The helper ends at SIGTERM as a terminal game does.
    void run_helper(const std::function<std::string()>& work,
                    std::function<void(std::optional<std::string>)> done);

    // What the games say, for the live drill: where each is, its answers, its end. By the
    // order the games were started in.
    struct Events {
        std::function<void(const LiveHost::Game&)> status;
        std::function<void(PlayerId, const LiveAnswer&)> answer;
        std::function<void(PlayerId)> gone;
        // An ask of the class's store, as it came.
        std::function<void(PlayerId, std::string_view)> store;
    };
    void on_events(Events events) { events_ = std::move(events); }
    // A datagram to a game on its status channel, without waiting: false when it is not
    // there or its channel is full.
    bool send_to(PlayerId id, const std::string& datagram);
    // Every game, with where it last said it is.
    std::vector<LiveHost::Game> games_seen() const;

    // The games being played.
    std::size_t games() const { return games_.size(); }
    // The teacher's JSON array of players, in the order they joined.
    std::string players_json() const;

    // Every child ended as a signal ends a terminal game; any still there after the limit is
    // killed. `stopped` once none is left.
    void stop(std::function<void()> stopped);

  private:
    // A game being played: its player's joining name, where it is as it last said (empty
    // before it first says), and the server's end of its status channel.
    struct Played {
        std::uint64_t order = 0;
        std::string name;
        std::string status;
        std::string screen;
        std::shared_ptr<boost::asio::posix::stream_descriptor> channel;
        std::string client;  // the player's address, for the log
        std::chrono::steady_clock::time_point started;
        std::optional<int> exit_status;  // as the game said last, just before it ended
    };
    void reap();
    // The log's line for a game that has ended with the wait status `wait_status`.
    static void log_ended(pid_t pid, const Played& game, int wait_status);
    void watch_children();
    void watch_status(pid_t pid);
    void stopped_if_done();

    boost::asio::io_context& io_;
    boost::asio::signal_set children_;
    boost::asio::steady_timer end_timer_;
    Zygote& zygote_;
    bool zygote_gone_ = false;
    std::ostream& err_;
    std::map<pid_t, Played> games_;
    Events events_;
    std::set<pid_t> helpers_;
    std::uint64_t games_started_ = 0;
    bool stopping_ = false;
    std::function<void()> stopped_;
    const pid_t server_pid_;
};

}  // namespace quarn
