/*
 * Packs the news servers send each other into text payloads and reads them back. A payload is a
 * head line (payload word, sender, receiver, sequence number) and then one record a line: kind,
 * player and escaped text, parted by tabs. Reading refuses a payload with a bad head but only
 * skips a bad record. The last two functions deal with drill starts, which are on one machine's
 * monotonic clock and mean nothing on another until moved by an offset.
 */
#include "live/live_news.hpp"

#include <time.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "live/live_calls.hpp"

namespace quarn {

namespace {

constexpr std::string_view payload_word = "quarn-live";
// In the order of LiveNews::Kind. The static_assert in `record` catches a missing word but not two
// swapped ones.
constexpr std::array<std::string_view, 8> kind_words = {"announce", "call", "end", "join",
                                                        "answer",   "gone", "act", "beat"};
// A record's fields: far more than any call, name or answer needs.
constexpr std::size_t field_limit = 2048;

// Every byte outside printable ASCII, and '%', as %XX: the payload is text in any database
// encoding, and its tabs and line ends are the record's own.
std::string escaped(std::string_view bytes) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Unsigned, or a byte above 0x7f could be negative and index outside `digits`. Byte 0xE9
        // gives 14 and 9, so %E9; a tab gives %09.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e || b == '%') {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        // Upper case only, as `escaped` writes it.
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: in "A%4" the sign is at 1 and 1 + 2 reaches the size 3, so
        // the text is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = nibble(text[i + 1]), lo = nibble(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Gives at least one piece, even for empty text, and keeps empty pieces, so a record without text
// still has three fields. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> out;
    for (std::size_t from = 0;;) {
        const std::size_t end = std::min(text.find(at, from), text.size());
        out.push_back(text.substr(from, end - from));
        if (end == text.size()) break;
        from = end + 1;
    }
    return out;
}

std::string record(const LiveNews& n) {
    static_assert(kind_words.size() == static_cast<std::size_t>(LiveNews::Kind::beat) + 1);
    return std::string(kind_words[static_cast<std::size_t>(n.kind)]) + "\t" +
           std::to_string(n.player) + "\t" + escaped(n.text);
}

std::optional<LiveNews> news_of(std::string_view line) {
    const std::vector<std::string_view> fields = split(line, '\t');
    // Escaping makes at most three characters of a byte, so a longer field cannot fit the limit
    // and is refused before it is decoded.
    if (fields.size() != 3 || fields[2].size() > 3 * field_limit) return std::nullopt;
    LiveNews n;
    const auto word = std::find(kind_words.begin(), kind_words.end(), fields[0]);
    if (word == kind_words.end()) return std::nullopt;
    n.kind = static_cast<LiveNews::Kind>(word - kind_words.begin());
    const auto r = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), n.player);
    // The number must fill its field: for "12x" from_chars succeeds but stops at the x.
    if (r.ec != std::errc() || r.ptr != fields[1].data() + fields[1].size()) return std::nullopt;
    std::optional<std::string> text = unescaped(fields[2]);
    if (!text || text->size() > field_limit) return std::nullopt;
    n.text = std::move(*text);
    return n;
}

}  // namespace

// The characters allowed leave out tabs and line ends, so a name can stand unescaped in a
// payload's head.
bool valid_server_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// `from` and `to` go into the head as given, so they must be valid already. `sequence` belongs to
// the caller and goes up by one for each payload, across calls.
std::vector<std::string> news_payloads(std::string_view from, std::string_view to,
                                       const std::vector<LiveNews>& news, std::uint64_t& sequence) {
    std::vector<std::string> out;
    std::string payload;
    const auto head = [&] {
        return std::string(payload_word) + "\t" + std::string(from) + "\t" + std::string(to) +
               "\t" + std::to_string(sequence++);
    };
    for (const LiveNews& n : news) {
        const std::string line = record(n);
        // A record too long for a payload, with 100 bytes kept back for the head, is left out and
        // the rest still go.
        if (line.size() + 100 > news_payload_limit) continue;
        if (!payload.empty() && payload.size() + 1 + line.size() > news_payload_limit) {
            out.push_back(std::move(payload));
            // A moved-from string has no certain content, and the next test relies on its being
            // empty.
            payload.clear();
        }
        // The head is made only when a record needs it, so empty news gives no payload and uses up
        // no sequence number.
        if (payload.empty()) payload = head();
        payload += "\n" + line;
    }
    if (!payload.empty()) out.push_back(std::move(payload));
    return out;
}

std::optional<NewsPayload> parse_news_payload(std::string_view payload) {
    if (payload.size() > news_payload_limit + 100) return std::nullopt;
    const std::vector<std::string_view> lines = split(payload, '\n');
    const std::vector<std::string_view> head = split(lines[0], '\t');
    // The fourth field, the sequence number, must be present but is neither read nor given back.
    if (head.size() != 4 || head[0] != payload_word || !valid_server_name(head[1]) ||
        (head[2] != every_server && !valid_server_name(head[2])))
        return std::nullopt;
    NewsPayload out{std::string(head[1]), std::string(head[2]), {}};
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (std::optional<LiveNews> n = news_of(lines[i])) out.news.push_back(std::move(*n));
    return out;
}

// What to add to a monotonic time to get wall time. With monotonic 40 s and wall 1000 s it is 960
// s, so a start at 41 s is 1001 s on the wall; a machine whose offset is 900 s subtracts that and
// gets 101 s. The value changes when the wall clock is set.
LiveTime wall_offset() {
    timespec wall{}, mono{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_MONOTONIC, &mono);
    const auto ns = [](const timespec& t) {
        return LiveTime(std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec);
    };
    return ns(wall) - ns(mono);
}

// Only a drill call carries a time; the other kinds are just parsed and written again. None when
// the datagram is not a call.
std::optional<std::string> call_moved(std::string_view datagram, LiveTime by) {
    std::optional<LiveCall> c = parse_call(datagram);
    if (!c) return std::nullopt;
    if (c->kind == LiveCall::Kind::drill) c->starts_at += by;
    return call_datagram(*c);
}

}  // namespace quarn
