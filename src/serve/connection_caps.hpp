// What one server lets its clients hold: the places, and the HTTP connections (waiting for a
// request, being answered, kept alive between requests) in all and from one client, sized
// from the descriptors the server has. A game holds one descriptor in the server (its status
// channel); a refused upgrade is answered at once and holds none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarn {

struct Caps {
    std::size_t descriptors = 0;  // the server's limit
    std::size_t games = 0;        // --max-players, or fewer when the descriptors cannot hold them
    std::size_t connections = 0;  // HTTP connections in all
    std::size_t per_client = 0;   // HTTP connections from one client
};

// Descriptors kept for the server's own: its listening socket, files, signals and the
// channel a game is being started with.
inline constexpr std::size_t reserved_descriptors = 64;

// Places for --max-players, unless that would leave the HTTP connections less than half of the
// descriptors; connections for a whole class joining at once (two per place, and 64 more; at
// least 256, at most 4096) within what is left; and half of them from one client, so that a
// class behind one address (40 pages with 3 connections each) fits while another client keeps
// the other half.
Caps caps_for(std::size_t descriptors, std::size_t max_players);

// Raises the soft limit on open descriptors to the hard one; gives the soft limit got.
std::size_t raise_descriptor_limit();

// The HTTP connections held, by client, oldest (least lately used) first.
class ConnectionCaps {
  public:
    using Id = std::uint64_t;
    explicit ConnectionCaps(const Caps& caps)
        : total_(caps.connections), per_client_(caps.per_client) {}

    // A new connection `id` from `client`; the ones to close to make room for it: the
    // client's own oldest when the client is at its cap, else, when all are taken, the oldest
    // of the client holding the most.
    std::vector<Id> admit(const std::string& client, Id id);
    // A connection that was answered and waits again: now its client's newest.
    void renew(Id id);
    void release(Id id);
    // The one to close when room is needed at once: the oldest of the client holding the most.
    std::optional<Id> next_to_close() const;
    std::size_t size() const { return where_.size(); }
    std::size_t of(const std::string& client) const;

  private:
    using Queue = std::list<Id>;
    struct Place {
        std::map<std::string, Queue>::iterator client;
        Queue::iterator at;
    };
    std::size_t total_, per_client_;
    std::map<std::string, Queue> clients_;
    std::unordered_map<Id, Place> where_;
};

}  // namespace quarn
