/*
 * Weighs each key attempt against two token buckets, one for its client and one shared by all,
 * before the key is looked at. A caller asks attempt first and reports a bad key through wrong,
 * which alone takes tokens, so a right key costs nothing.
 */
#include "serve/wrong_keys.hpp"

#include <algorithm>
#include <utility>

namespace quarn {

WrongKeys::WrongKeys(Clock::time_point now)
    : total_(wrong_keys_burst, wrong_keys_per_second, now) {}

WrongKeys::Client* WrongKeys::client(const std::string& name, Clock::time_point now) {
    if (const auto found = clients_.find(name); found != clients_.end()) return &found->second;
    if (clients_.size() >= clients_limit)
        std::erase_if(clients_, [now](const auto& entry) {
            // An entry with refusals not yet reported stays even when its bucket is full, or
            // refused_before would lose its count.
            return entry.second.refused == 0 && entry.second.bucket.full(now);
        });
    if (clients_.size() >= clients_limit) return nullptr;
    TokenBucket fresh(wrong_keys_per_client_burst, wrong_keys_per_client_per_second, now);
    return &clients_.emplace(name, Client{fresh, 0}).first->second;
}

WrongKeys::Attempt WrongKeys::attempt(const std::string& name, Clock::time_point now) {
    Client* c = client(name, now);
    const Clock::duration wait =
        std::max(total_.wait(now), c ? c->bucket.wait(now) : Clock::duration::zero());
    Attempt a;
    if (wait == Clock::duration::zero()) {
        a.allowed = true;
        if (c) a.refused_before = std::exchange(c->refused, 0);
        return a;
    }
    // Rounded up, so that nobody is told to return too early: 9.2 s gives 10, and 0.3 s gives 1.
    a.retry_after =
        std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(wait));
    if (c) a.first_refusal = c->refused++ == 0;
    return a;
}

void WrongKeys::wrong(const std::string& name, Clock::time_point now) {
    total_.take(now);
    if (Client* c = client(name, now)) c->bucket.take(now);
}

}  // namespace quarn
