/*
 * Turns store asks and answers into text datagrams and back, one field to a line after a fixed
 * first word. Names, dates and result records travel as hexadecimal, so no byte in them can break
 * a line or shift the fields after it. Each parser checks size, first word, line count and fields
 * before it gives a value, and gives none at the first mismatch. The request id of an ask comes
 * back in its answer, which ties the two together.
 */
#include "store/store_requests.hpp"

#include <sys/random.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

#include "base/line_fields.hpp"
#include "store/store.hpp"

namespace quarn {

namespace {

// In the order of StoreAsk::Kind: the enum's value indexes this array when an ask is written, and
// the index found is cast back when one is read. A new kind must take the same position in both.
constexpr std::array<std::string_view, 4> kinds = {"claim", "list", "enter", "record"};

std::string hex(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Undoes hex(). An odd length is refused, and empty text gives an empty string, not none.
// from_chars stops at the first character that is no hex digit, so the end pointer is checked too:
// "4g" would otherwise pass as 4.
std::optional<std::string> unhex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

void add_entry(std::string& out, const HighScoreEntry& e) {
    out.append("\n").append(exact_number(e.score));
    out.append("\n").append(hex(e.name));
    out.append("\n").append(hex(e.date));
}

// Reads the three lines add_entry() writes, from index `at`; the caller must have checked that `at
// + 2` exists. On false, `e` may already hold the new score.
bool read_entry(const std::vector<std::string_view>& lines, std::size_t at, HighScoreEntry& e) {
    const std::optional<std::string> name = unhex(lines[at + 1]);
    const std::optional<std::string> date = unhex(lines[at + 2]);
    if (!read_number(lines[at], e.score) || !std::isfinite(e.score) || !name || !date) return false;
    e.name = *name;
    e.date = *date;
    return true;
}

}  // namespace

std::string store_ask_datagram(const StoreAsk& a) {
    std::string out(store_ask_word);
    out += kinds[static_cast<std::size_t>(a.kind)];
    out.append("\n").append(a.request);
    if (a.kind == StoreAsk::Kind::enter) add_entry(out, a.entry);
    if (a.kind == StoreAsk::Kind::record) out.append("\n").append(hex(a.line));
    return out;
}

std::optional<StoreAsk> parse_store_ask(std::string_view datagram) {
    // An answer's "stored " cannot pass for an ask, as its sixth character is 'd' where "store "
    // has a space. A match also proves six bytes are there, which substr(6) needs.
    if (datagram.size() > store_datagram_limit || datagram.substr(0, 6) != store_ask_word)
        return std::nullopt;
    const std::vector<std::string_view> lines = lines_of(datagram.substr(6));
    StoreAsk a;
    bool known = false;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (lines[0] == kinds[k]) {
            a.kind = static_cast<StoreAsk::Kind>(k);
            known = true;
        }
    if (!known || lines.size() < 2) return std::nullopt;
    a.request = std::string(lines[1]);
    if (!valid_request_id(a.request)) return std::nullopt;
    switch (a.kind) {
        case StoreAsk::Kind::claim:
        case StoreAsk::Kind::list:
            if (lines.size() != 2) return std::nullopt;
            break;
        case StoreAsk::Kind::enter:
            // Five lines: kind, request, score, name and date, so the entry starts at index 2.
            if (lines.size() != 5 || !read_entry(lines, 2, a.entry)) return std::nullopt;
            break;
        case StoreAsk::Kind::record: {
            const std::optional<std::string> line =
                lines.size() == 3 ? unhex(lines[2]) : std::nullopt;
            if (!line) return std::nullopt;
            a.line = *line;
            break;
        }
    }
    return a;
}

std::string store_answer_datagram(const StoreAnswer& a) {
    std::string out(store_answer_word);
    out += a.request;
    if (!a.ok) {
        // Kept to one short line, since the parser takes a failure of exactly three lines.
        std::string why = a.why.substr(0, 300);
        for (char& c : why)
            if (c == '\n' || c == '\r') c = ' ';
        return out + "\nfailed\n" + why;
    }
    out += "\nok\n" + exact_number(a.value) + "\n" + std::to_string(a.place) + "\n" +
           std::to_string(a.n);
    for (std::size_t i = 0; i < a.list.size() && i < store_places_sent; ++i)
        add_entry(out, a.list[i]);
    return out;
}

std::optional<StoreAnswer> parse_store_answer(std::string_view datagram) {
    if (datagram.size() > store_datagram_limit || datagram.substr(0, 7) != store_answer_word)
        return std::nullopt;
    const std::vector<std::string_view> lines = lines_of(datagram.substr(7));
    if (lines.size() < 2) return std::nullopt;
    StoreAnswer a;
    a.request = std::string(lines[0]);
    if (lines[1] == "failed") {
        if (lines.size() != 3) return std::nullopt;
        a.why = std::string(lines[2]);
        return a;
    }
    // The length is tested before 5 is taken from it, as the unsigned subtraction would wrap. Past
    // the five fixed lines, entries take three each: 11 lines make (11 - 5) / 3 = 2 entries.
    if (lines[1] != "ok" || lines.size() < 5 || (lines.size() - 5) % 3 != 0 ||
        (lines.size() - 5) / 3 > store_places_sent || !read_number(lines[2], a.value) ||
        !read_number(lines[3], a.place) || !read_number(lines[4], a.n) || a.n < 0)
        return std::nullopt;
    a.ok = true;
    for (std::size_t i = 5; i < lines.size(); i += 3) {
        HighScoreEntry e;
        if (!read_entry(lines, i, e)) return std::nullopt;
        a.list.push_back(std::move(e));
    }
    return a;
}

std::string new_request_id() {
    unsigned char random[12];
    // Without blocking, the call fails while the kernel's random source is not ready; the clock's
    // bits then fill the bytes, the last shifted by 11 * 5 = 55. Either way 12 bytes give 24 hex
    // digits, within the 64 an id may have.
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(now >> (i * 5));
    }
    return hex(std::string_view(reinterpret_cast<const char*>(random), sizeof random));
}

}  // namespace quarn
