// The live drill across the servers of one class (under --store). One server owns a live drill:
// the one whose teacher started it, holding the store's lock for its life. Its LiveHost keeps
// the clock and the standings of every server's players; the relay beside it gives the other
// servers' games ids of their own there, sends their calls as news, and publishes its pages.
// On every other server the relay follows: it tells the owner its games' joins, answers and
// leavings and its teacher's actions, hands the owner's calls to its games at the same
// moment (the start carried on the wall clock), and shows the owner's pages. When the owner
// goes, the drill ends on its pages.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "live/live_news.hpp"
#include "serve/live_host.hpp"
#include "serve/live_link.hpp"

namespace quarn {

// The first id of another server's player on the owner: far above any game's own.
inline constexpr PlayerId first_remote_player = PlayerId{1} << 62;
// Another server's players an owner takes at most.
inline constexpr std::size_t remote_player_limit = 20'000;
// How long the owner waits after it announced a start for the other servers' players.
inline constexpr LiveTime live_gather_time = std::chrono::milliseconds(700);
// A drill's lead when another server's players are in it: room for the news' round trip.
inline constexpr LiveTime live_shared_lead = std::chrono::seconds(1);
// How often the owner publishes its pages when they changed, and at least (its heartbeat).
inline constexpr LiveTime live_publish_period = std::chrono::milliseconds(200);
inline constexpr LiveTime live_publish_beat = std::chrono::seconds(2);
// A following server tells the owner it is there this often; one not heard from for
// `live_follower_fresh` (killed, say) has its players taken out of the drill, as closed pages.
inline constexpr LiveTime live_follower_beat = std::chrono::seconds(2);
inline constexpr LiveTime live_follower_fresh = std::chrono::seconds(10);

// `json` (the live view's members) with its countdown set to `countdown`.
std::string with_countdown(std::string json, int countdown);

class LiveRelay {
  public:
    struct Hooks {
        std::function<bool(const LinkMessage&)> link;            // to the live drill's link
        std::function<bool(PlayerId, const std::string&)> send;  // to a game of this server
        std::function<std::vector<LiveHost::Game>()> games;
        std::function<void(const std::string&)> log;
    };
    LiveRelay(boost::asio::io_context& io, LiveHost& host, std::string me, Hooks hooks);

    const std::string& name() const { return me_; }
    // Another server owns the drill this server shows.
    bool following() const { return following_.has_value(); }

    // As the owner.
    // The lock asked for: `done` gets "" once it is this server's, else why not.
    void claim(std::function<void(const std::string&)> done);
    // A start that failed after the claim: the lock let go.
    void release();
    static bool remote(PlayerId id) { return id >= first_remote_player; }
    bool call_remote(PlayerId id, const std::string& datagram);
    // The other servers' players that joined while the start gathered them, taken.
    std::vector<LiveHost::Game> gathered();

    // As a follower: this server's games and teacher.
    void status(const LiveHost::Game& game);
    void answer(PlayerId id, const LiveAnswer& answer);
    void gone(PlayerId id);
    std::string act(const std::string& action);
    std::string projector_json() const;
    std::string teacher_json() const;

    // From the link.
    void heard(const LinkMessage& m);
    // The server stops: as the owner, the others are told it is over.
    void stop();

  private:
    struct Followed {
        int drill = 0;
        std::optional<LiveCall> standings;
        bool over = false;
        bool called = false;  // heard from the owner: its page is in the live drill
    };
    void follow(const std::string& owner);
    void unfollow(bool end_games);
    void tell(const std::string& to, LiveNews news);
    void flush();
    void publish();
    void own_news(const std::string& from, const LiveNews& n);
    void follower_news(const LiveNews& n);
    PlayerId remote_id(const std::string& server, PlayerId local);
    void forget(const std::string& server, PlayerId local);
    void beat();
    void drop_silent_servers();

    boost::asio::io_context& io_;
    LiveHost& host_;
    std::string me_;
    Hooks hooks_;
    boost::asio::steady_timer publisher_;
    std::uint64_t sequence_ = 0;
    std::map<std::string, std::vector<LiveNews>> outbox_;
    bool flushing_ = false;

    // The owner's side.
    bool owning_ = false;
    std::function<void(const std::string&)> claimed_;
    std::map<std::pair<std::string, PlayerId>, PlayerId> remote_ids_;
    std::map<PlayerId, std::pair<std::string, PlayerId>> remote_of_;
    PlayerId next_remote_ = first_remote_player;
    std::map<std::string, LiveTime> heard_from_;  // each following server, when last heard
    std::vector<LiveHost::Game> gathered_;
    LiveShown published_;
    LiveTime published_at_{};

    // The follower's side.
    std::optional<std::string> following_;
    std::map<PlayerId, Followed> joined_;
    std::optional<LiveShown> shown_;
    LiveTime shown_start_{};  // the shown drill's start on this machine's monotonic clock
    boost::asio::steady_timer beater_;
};

}  // namespace quarn
