// What a served game asks of its server's store, and the answers, as datagrams on the game's
// status channel: the game never holds a connection to PostgreSQL itself (a thousand games would
// be a thousand connections); the server's store process serves every game's asks in batches.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/high_score_file.hpp"

namespace quarn {

struct StoreAsk {
    enum class Kind { claim, list, enter, record };
    Kind kind = Kind::claim;
    std::string request;   // the write's id (valid_request_id); also names the answer
    HighScoreEntry entry;  // enter
    std::string line;      // record: RESULTS.CSV's record, its line end left off
    friend bool operator==(const StoreAsk&, const StoreAsk&) = default;
};

struct StoreAnswer {
    std::string request;
    bool ok = false;
    std::string why;                   // when not ok: what failed, for the player's report
    float value = 0;                   // claim
    int place = 0;                     // enter
    int n = 0;                         // list, enter: the list's length
    std::vector<HighScoreEntry> list;  // list, enter: its first places (at most 11)
    friend bool operator==(const StoreAnswer&, const StoreAnswer&) = default;
};

// Every store datagram starts with this word; a status or a live call never does.
inline constexpr std::string_view store_ask_word = "store ";
inline constexpr std::string_view store_answer_word = "stored ";
// The datagrams stay below this.
inline constexpr std::size_t store_datagram_limit = 8192;
// The places an answer carries: the game shows ten and tests ten for a new entry.
inline constexpr int store_places_sent = high_scores_kept;

std::string store_ask_datagram(const StoreAsk& ask);
// None when the bytes are no ask (they come from a game: anything may be there).
std::optional<StoreAsk> parse_store_ask(std::string_view datagram);

std::string store_answer_datagram(const StoreAnswer& answer);
std::optional<StoreAnswer> parse_store_answer(std::string_view datagram);

// A new request id: random, so that every game's and every server's writes differ.
std::string new_request_id();

}  // namespace quarn
