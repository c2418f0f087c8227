// The store under --serve --store: the games ask their server (on their status channel), the
// server hands every ask to its store process, which holds the one PostgreSQL connection and
// serves the asks waiting in batches (one transaction for every claim waiting, one for every
// list entry), retrying a write that fails for up to `store_retry_limit`, and answers each game.
// The store process also keeps a view of the store's list and results as files in a folder of
// the server's own, which the projector and the teacher's page read as they read a playing
// folder's.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/classroom.hpp"
#include "live/live_drill.hpp"
#include "serve/companion.hpp"
#include "store/store_retry.hpp"

namespace quarn {

// How often the view of the list and the results is read again when nothing was written here:
// another server's entry is on this server's projector within this and its one-second poll.
inline constexpr std::chrono::milliseconds store_view_period{500};
// Each server tells the store its players this often; a server not heard from for
// `store_players_fresh` (killed, say) has its players dropped from every teacher's page.
inline constexpr std::chrono::milliseconds store_beat_period{2'000};
inline constexpr std::chrono::seconds store_players_fresh{10};

// A retried write's lines in the server's log, wherever it runs (the store process, a helper):
// "store write retried", "store answers again", "store write failed".
void log_store_retry(RetryNews news, const std::string& store, const std::string& why);

// In a game's process: its ClassStore, asking over its status channel `channel` and waiting
// for each answer; whatever else comes meanwhile (the live drill's calls) goes to `other`.
ClassStore channel_store(int channel, std::function<void(std::string_view)> other);

class StoreKeeper {
  public:
    StoreKeeper() = default;
    ~StoreKeeper();
    StoreKeeper(const StoreKeeper&) = delete;
    StoreKeeper& operator=(const StoreKeeper&) = delete;

    // Forks the store process (from a one-thread server), which connects to `conninfo`, makes
    // the schema ready and writes the first view into `view`; false, with the line that says
    // why, when it could not.
    bool start(const std::string& conninfo, const std::filesystem::path& view, std::string& why);
    // On the event loop from now on: each answer goes back to its game through `answer`.
    void run(boost::asio::io_context& io, std::function<bool(PlayerId, const std::string&)> answer,
             std::function<void(const std::string&)> log);
    // A game's ask, as it came.
    void ask(PlayerId id, std::string_view datagram);
    // Every `store_beat_period` from now on, this server's players (the teacher's JSON array)
    // go to the store as its heartbeat, and the players of the other servers heard from
    // within `store_players_fresh` come back, as the elements of a JSON array.
    void beat_with(std::function<std::string()> players);
    const std::string& other_players() const { return others_; }
    // How many players those are.
    const std::size_t& other_count() const { return others_count_; }
    pid_t pid() const { return pid_; }
    // Lets the store process end once it has answered what it has.
    void stop();

  private:
    void heard(std::string_view datagram);
    void beat();
    void fail_all(const std::deque<std::string>& asks, const std::string& why);
    void set_others(std::string_view players);

    pid_t pid_ = -1;
    int fd_ = -1;  // the channel's end until it runs
    CompanionChannel channel_;
    std::function<bool(PlayerId, const std::string&)> answer_;
    std::function<void(const std::string&)> log_;
    std::function<std::string()> players_;
    std::shared_ptr<boost::asio::steady_timer> beat_;
    std::string others_;
    std::size_t others_count_ = 0;
};

}  // namespace quarn
