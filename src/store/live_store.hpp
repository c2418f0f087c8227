// The live drill's part of the store, on a connection of its own: who owns the live drill (an
// advisory lock held for its life, freed by PostgreSQL when the owner's connection ends), what
// its pages show (one row of quarn_live, with the owner's heartbeat), and the news between the
// servers (NOTIFY and LISTEN on one channel). Every statement parameterised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;

namespace quarn {

// What the owner's pages show, as the other servers show it.
struct LiveShown {
    std::string owner;
    std::string phase;       // "drill", "results", "paused", "over"
    std::int64_t started{};  // the drill's start on the wall clock, in ns
    std::string projector;   // the members the projector's poll gains
    std::string teacher;     // the teacher's
    bool fresh = false;      // the owner holds its lock and beat within `live_owner_fresh`
    friend bool operator==(const LiveShown&, const LiveShown&) = default;
};

// An owner whose heartbeat is older than this is taken for gone (its machine cut off, say,
// while PostgreSQL still holds its lock).
inline constexpr int live_owner_fresh_seconds = 10;

class LiveStore {
  public:
    // Connects and listens (throws StoreError).
    explicit LiveStore(std::string conninfo);
    ~LiveStore();
    LiveStore(const LiveStore&) = delete;
    LiveStore& operator=(const LiveStore&) = delete;

    bool connected() const;
    // A new connection, listening again; a lock held on the old one is lost with it.
    void reconnect();
    int socket() const;

    // The owner's lock: true when taken now (or held already on this connection).
    bool try_own();
    void let_go();
    // Sends each payload on the channel, all in one transaction.
    void notify(const std::vector<std::string>& payloads);
    // The owner's row written, or with `shown.owner`'s phase "" removed; the other servers
    // told. Also the owner's heartbeat.
    void publish(const LiveShown& shown);
    // The row as it stands (none when no drill is shown).
    std::optional<LiveShown> shown();
    // The payloads that came since the last call (reads what the socket holds, never waits).
    std::vector<std::string> heard();

  private:
    void connect();

    std::string conninfo_;
    std::string name_;
    pg_conn* conn_ = nullptr;
    bool owning_ = false;
};

// The channel's name, and the payload that says the row changed (followed by the owner).
inline constexpr const char* live_channel = "quarn_live";
inline constexpr const char* live_shown_word = "quarn-live-shown";

}  // namespace quarn
