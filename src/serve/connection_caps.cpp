/*
 * Sizes the server's limits from its descriptors, then keeps the HTTP connections within them. A
 * held id stands in two places: its client's queue in clients_, oldest first, and where_, which
 * leads back to that queue and the position in it, so renew and release need not search a queue.
 * admit and release change both together. What admit returns has already been released here; the
 * caller still has to close those connections.
 */
#include "serve/connection_caps.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace quarn {

Caps caps_for(std::size_t descriptors, std::size_t max_players) {
    Caps caps;
    caps.descriptors = descriptors;
    // At least 2 count as free, so one game and one connection remain however few the descriptors.
    // With 1024 descriptors and 40 players: free 960, games 40, wanted 144 raised to 256,
    // connections 256, per_client 128.
    const std::size_t free =
        descriptors > reserved_descriptors + 2 ? descriptors - reserved_descriptors : 2;
    caps.games = std::max<std::size_t>(1, std::min(max_players, free / 2));
    const std::size_t wanted = std::clamp<std::size_t>(2 * max_players + 64, 256, 4096);
    caps.connections = std::max<std::size_t>(1, std::min(wanted, free - caps.games));
    caps.per_client = std::max<std::size_t>(1, caps.connections / 2);
    return caps;
}

std::size_t raise_descriptor_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // Beyond what any cap uses; and an unlimited limit is as good as that.
    constexpr rlim_t enough = 1 << 20;
    return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, enough));
}

std::vector<ConnectionCaps::Id> ConnectionCaps::admit(const std::string& client, Id id) {
    std::vector<Id> closed;
    auto own = clients_.try_emplace(client).first;
    if (own->second.size() >= per_client_) {
        closed.push_back(own->second.front());
    } else if (where_.size() >= total_) {
        if (const std::optional<Id> room = next_to_close()) closed.push_back(*room);
    }
    for (const Id c : closed) release(c);
    own = clients_.try_emplace(client).first;  // released, it may have gone
    own->second.push_back(id);
    where_[id] = Place{own, std::prev(own->second.end())};
    return closed;
}

std::optional<ConnectionCaps::Id> ConnectionCaps::next_to_close() const {
    const auto most = std::max_element(clients_.begin(), clients_.end(), [](auto& a, auto& b) {
        return a.second.size() < b.second.size();
    });
    if (most == clients_.end() || most->second.empty()) return std::nullopt;
    return most->second.front();
}

void ConnectionCaps::renew(Id id) {
    const auto found = where_.find(id);
    if (found == where_.end()) return;
    Queue& queue = found->second.client->second;
    // splice moves the node without invalidating iterators, so the stored `at` stays right.
    queue.splice(queue.end(), queue, found->second.at);
}

void ConnectionCaps::release(Id id) {
    const auto found = where_.find(id);
    if (found == where_.end()) return;
    // Copied out first, since erasing `found` destroys the Place that holds it.
    const auto client = found->second.client;
    client->second.erase(found->second.at);
    where_.erase(found);
    if (client->second.empty()) clients_.erase(client);
}

std::size_t ConnectionCaps::of(const std::string& client) const {
    const auto found = clients_.find(client);
    return found == clients_.end() ? 0 : found->second.size();
}

}  // namespace quarn
