/*
 * Turns the live drill's calls and answers into text datagrams of one field a line, and back.
 * Writers and parsers share the word tables: an enum value picks its word on the way out, and the
 * word's index becomes the enum value on the way in. A parser checks the line count before it
 * reads a field by position, and gives nothing at the first field that does not fit.
 */
#include "live/live_calls.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "base/line_fields.hpp"

namespace quarn {

namespace {

// In the order of LiveCall::Kind, since the index is cast to the kind and back; a kind added or
// moved there needs the same change here.
constexpr std::array<std::string_view, 5> call_words = {"wait", "drill", "stop", "standings",
                                                        "over"};
constexpr std::string_view answer_word = "answer";
// In the order of LiveOutcome, for the same reason; "time" stands for time_up.
constexpr std::array<std::string_view, 3> outcome_words = {"right", "wrong", "time"};
// Held by both sides: call_datagram stops here and parse_call refuses more.
constexpr std::size_t leaders_limit = 3;

// A text as one line: a line end inside would split the record.
std::string line_of(std::string_view text) {
    // The cut bounds the datagram: a drill call carries two such texts, so at most 200 bytes of
    // its live_datagram_limit.
    std::string out(text.substr(0, 100));
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

}  // namespace

std::string call_datagram(const LiveCall& c) {
    std::string out = "live ";
    out += call_words[static_cast<std::size_t>(c.kind)];
    const auto add = [&out](std::string_view line) { out.append("\n").append(line); };
    // Every kind has the drill as its second line, so parse_call can read it before it looks at
    // the kind.
    add(std::to_string(c.drill));
    switch (c.kind) {
        case LiveCall::Kind::wait:
        case LiveCall::Kind::stop:
            break;
        case LiveCall::Kind::drill:
            add(std::to_string(c.drills));
            add(std::to_string(c.starts_at.count()));
            add(line_of(c.verse.reference));
            add(line_of(c.verse.first_word));
            break;
        case LiveCall::Kind::standings:
        case LiveCall::Kind::over:
            add(std::to_string(c.place));
            add(std::to_string(c.players));
            add(exact_number(c.total));
            for (std::size_t i = 0; i < c.leaders.size() && i < leaders_limit; ++i) {
                add(line_of(c.leaders[i].name.substr(0, 20)));
                add(exact_number(c.leaders[i].total));
            }
            break;
    }
    return out;
}

std::optional<LiveCall> parse_call(std::string_view datagram) {
    const std::vector<std::string_view> lines = lines_of(datagram);
    // The prefix test also makes substr(5) below valid, as it throws on a shorter line.
    if (lines.size() < 2 || lines[0].substr(0, 5) != "live ") return std::nullopt;
    LiveCall c;
    bool known = false;
    for (std::size_t k = 0; k < call_words.size(); ++k)
        if (lines[0].substr(5) == call_words[k]) {
            c.kind = static_cast<LiveCall::Kind>(k);
            known = true;
        }
    if (!known || !read_number(lines[1], c.drill) || c.drill < 0 || c.drill > max_live_drills)
        return std::nullopt;
    switch (c.kind) {
        case LiveCall::Kind::wait:
        case LiveCall::Kind::stop:
            if (lines.size() != 2) return std::nullopt;
            break;
        case LiveCall::Kind::drill: {
            std::int64_t at = 0;
            // Six lines: heading, drill, number of drills, start in nanoseconds, reference, first
            // word. The count is tested first because the later tests index into the lines.
            if (lines.size() != 6 || !read_number(lines[2], c.drills) || c.drills < 1 ||
                c.drills > max_live_drills || !read_number(lines[3], at))
                return std::nullopt;
            c.starts_at = LiveTime(at);
            c.verse = {std::string(lines[4]), std::string(lines[5])};
            break;
        }
        case LiveCall::Kind::standings:
        case LiveCall::Kind::over: {
            // Five fixed lines, then a name and a total for each leader: 9 lines give two leaders,
            // 10 leave half a pair, and 13 would be four, over the limit. The test for fewer than
            // 5 comes first, as the unsigned subtraction would wrap.
            if (lines.size() < 5 || (lines.size() - 5) % 2 != 0 ||
                (lines.size() - 5) / 2 > leaders_limit || !read_number(lines[2], c.place) ||
                !read_number(lines[3], c.players) || !read_number(lines[4], c.total))
                return std::nullopt;
            for (std::size_t i = 5; i < lines.size(); i += 2) {
                LiveRank r{std::string(lines[i]), 0};
                if (!read_number(lines[i + 1], r.total)) return std::nullopt;
                c.leaders.push_back(std::move(r));
            }
            break;
        }
    }
    return c;
}

std::string answer_datagram(const LiveAnswer& a) {
    return std::string(answer_word) + "\n" + std::to_string(a.drill) + "\n" +
           std::string(outcome_words[static_cast<std::size_t>(a.outcome)]) + "\n" +
           exact_number(a.points);
}

std::optional<LiveAnswer> parse_answer(std::string_view datagram) {
    const std::vector<std::string_view> lines = lines_of(datagram);
    if (lines.size() != 4 || lines[0] != answer_word) return std::nullopt;
    LiveAnswer a;
    bool known = false;
    for (std::size_t k = 0; k < outcome_words.size(); ++k)
        if (lines[2] == outcome_words[k]) {
            a.outcome = static_cast<LiveOutcome>(k);
            known = true;
        }
    // A NaN would pass through std::clamp in record_answer unchanged and stay in the player's
    // total, so only finite points are let in.
    if (!known || !read_number(lines[1], a.drill) || !read_number(lines[3], a.points) ||
        !std::isfinite(a.points))
        return std::nullopt;
    return a;
}

}  // namespace quarn
