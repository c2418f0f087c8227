// The live drill's owner: the server's process, the one that sees every game. It holds the
// drill's state and its clock, calls the games taking part, counts their answers as they
// come, and keeps what the projector and the teacher see; the games draw their own screens.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/live_calls.hpp"
#include "live/live_drill.hpp"

namespace quarn {

class LiveRelay;

// The machine's monotonic clock, as every game's platform reads it.
LiveTime live_now();
// Those of the screens a live drill may call a player away from.
bool may_take_part(std::string_view screen);

class LiveHost {
  public:
    struct Hooks {
        // Sends a call's datagram to a game, without waiting: false when it cannot.
        std::function<bool(PlayerId, const std::string&)> send;
        std::function<void(const std::string&)> log;
        // Runs file work where a lock wait blocks no one (the spawner's helper), and gives
        // its text back on the event loop: none when it failed.
        std::function<void(std::function<std::string()>,
                           std::function<void(std::optional<std::string>)>)>
            run_helper;
    };
    // A game as the server knows it.
    struct Game {
        PlayerId id = 0;
        std::string name;
        std::string screen;
    };

    LiveHost(boost::asio::io_context& io, std::filesystem::path folder, Hooks hooks);
    // Under --store: the verses' seed is claimed from the store, and the records go there, each
    // helper on a connection of its own.
    void use_store(std::string conninfo) { store_ = std::move(conninfo); }
    // Under --store: one live drill for every server of the class, run by the server whose
    // teacher started it (the relay says which, and carries the news).
    void share(LiveRelay& relay) { relay_ = &relay; }

    // The teacher's actions: "" when done, else why not. A start reads the folder first
    // (the verse bank, a run counter value claimed), so it answers through `done`.
    void start(int drills, const std::vector<std::string>& references,
               const std::vector<Game>& games, std::function<void(const std::string&)> done);
    std::string pause();  // before the next drill; again: go on
    std::string skip();   // the drill under way ends now
    std::string end();    // the live drill ends now; once over, the projector is given back

    // What the games say: where they are, their answers, their end.
    void status(const Game& game);
    void answer(PlayerId id, const LiveAnswer& answer);
    void gone(PlayerId id);
    // The server is stopping: the results so far are written.
    void stop();

    bool running() const;
    // No live drill, over or not, and none starting.
    bool idle() const { return !live_ && !starting_; }
    const LiveDrill* state() const { return live_ ? &*live_ : nullptr; }
    // The members the projector's /scores.json and the teacher's state gain while a live
    // drill is on or just over: ",\"live\":{...}", or "" when there is none.
    std::string projector_json() const;
    std::string teacher_json() const;

  private:
    void choose_verses(
        int drills, const std::vector<std::string>& references,
        std::function<void(std::optional<std::vector<LiveVerse>>, std::string)> then);
    void start_shared(int drills, const std::vector<std::string>& references,
                      const std::vector<Game>& games, std::function<void(const std::string&)> done);
    void begin(std::vector<LiveVerse> verses, const std::vector<Game>& games);
    void begin_next();
    void finish_drill();
    void finish();
    void write_records();
    void wake_at(LiveTime at);
    void call(PlayerId id, const LiveCall& c);
    void call_unanswered_to_stop();

    boost::asio::io_context& io_;
    std::filesystem::path folder_;
    std::optional<std::string> store_;
    Hooks hooks_;
    boost::asio::steady_timer timer_;
    std::optional<LiveDrill> live_;
    bool written_ = false;
    bool starting_ = false;
    LiveRelay* relay_ = nullptr;
};

}  // namespace quarn
