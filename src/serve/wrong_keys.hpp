// The slow-down of guessing the teacher's key: wrong keys are allowed at a rate per client and
// a rate in total, and past it a key is refused without being looked at, so that guessing a
// good key would take longer than any server runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "base/token_bucket.hpp"

namespace quarn {

// Per client: 5 wrong keys at once, then one every 10 s. In total: 20 at once, then one a
// second, so that many addresses guess no faster than that.
inline constexpr double wrong_keys_per_client_burst = 5, wrong_keys_per_client_per_second = 0.1;
inline constexpr double wrong_keys_burst = 20, wrong_keys_per_second = 1;

class WrongKeys {
  public:
    using Clock = TokenBucket::Clock;
    explicit WrongKeys(Clock::time_point now);

    struct Attempt {
        bool allowed = false;
        // Refused: whether it is this client's first refusal since a key of theirs was looked
        // at, and how long until one may be.
        bool first_refusal = false;
        std::chrono::seconds retry_after{0};
        // Allowed: how many of this client's attempts were refused since the last one looked at.
        std::uint64_t refused_before = 0;
    };
    // Whether a key from `client` may be looked at now. Takes nothing.
    Attempt attempt(const std::string& client, Clock::time_point now);
    // A key looked at and found wrong: counted against the client and the total.
    void wrong(const std::string& client, Clock::time_point now);

    // The clients remembered at most; past it the ones whose budget is whole again are
    // forgotten, and if none is, a new client has only the total to go by.
    static constexpr std::size_t clients_limit = 4096;
    std::size_t clients() const { return clients_.size(); }

  private:
    struct Client {
        TokenBucket bucket;
        std::uint64_t refused = 0;
    };
    Client* client(const std::string& name, Clock::time_point now);
    TokenBucket total_;
    std::map<std::string, Client> clients_;
};

}  // namespace quarn
