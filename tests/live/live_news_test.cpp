// The news between the servers of one class, packed into NOTIFY payloads and read back, and
// the wall clock that carries a drill's start from one server to another.
#include "live/live_news.hpp"

#include <gtest/gtest.h>

#include <random>

#include "live/live_calls.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(LiveNews, EveryKindGoesThereAndBackAnyBytesIncluded) {
    // The texts hold the bytes that could upset the format: the tab and newline that part fields
    // and records, the percent sign that opens an escape, and bytes above 0x7f. The join carries
    // the largest 64-bit id, so a reader with a narrower or signed number would fail here.
    const std::vector<LiveNews> news = {
        {LiveNews::Kind::announce, 0, ""},
        {LiveNews::Kind::call, 7, "live drill\n1\n10\n99\n\x80\xff JOHN 3:16\nFOR"},
        {LiveNews::Kind::end, 0, ""},
        {LiveNews::Kind::join, 18446744073709551615U, "Zo\xc3\xab\t%41 \"x\"\r\n"},
        {LiveNews::Kind::answer, 3, "answer\n1\nright\n87"},
        {LiveNews::Kind::gone, 4, ""},
        {LiveNews::Kind::act, 0, "pause"},
        {LiveNews::Kind::beat, 0, ""},
    };
    std::uint64_t sequence = 5;
    const std::vector<std::string> payloads = news_payloads("srv-a", "srv-b", news, sequence);
    ASSERT_EQ(payloads.size(), 1U);
    // The caller owns the counter. Eight records fit one payload, so it moves by one, from 5 to 6,
    // and not by one for each record.
    EXPECT_EQ(sequence, 6U);
    // A raw byte above 0x7f fails this test whether char is signed or not: it is negative in the
    // first case and at least 0x80 in the second.
    for (const char c : payloads[0]) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f));
    const std::optional<NewsPayload> back = parse_news_payload(payloads[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->from, "srv-a");
    EXPECT_EQ(back->to, "srv-b");
    EXPECT_EQ(back->news, news);
}

TEST(LiveNews, ManyRecordsSplitIntoPayloadsBelowTheLimitEachNumberedOnce) {
    std::vector<LiveNews> news;
    for (PlayerId id = 1; id <= 500; ++id)
        news.push_back({LiveNews::Kind::call, id, std::string(400, '\xc4')});
    std::uint64_t sequence = 0;
    const std::vector<std::string> payloads =
        news_payloads("a", std::string(every_server), news, sequence);
    EXPECT_GT(payloads.size(), 50U);
    // Counting began at 0 with one number to a payload, so the counter ends as the number of
    // payloads.
    EXPECT_EQ(sequence, payloads.size());
    std::vector<LiveNews> back;
    for (const std::string& p : payloads) {
        EXPECT_LE(p.size(), news_payload_limit);
        const std::optional<NewsPayload> got = parse_news_payload(p);
        ASSERT_TRUE(got);
        // Joining the payloads in the order they were made must give the list back, so no record
        // is split over two payloads, dropped or moved.
        back.insert(back.end(), got->news.begin(), got->news.end());
    }
    EXPECT_EQ(back, news);
    // Equal news in one transaction stays two payloads: numbered apart.
    const auto twice = news_payloads("a", "b", {{LiveNews::Kind::act, 0, "skip"}}, sequence);
    // The first call moved the counter on, so the same record packed again gives a different text.
    EXPECT_NE(twice, news_payloads("a", "b", {{LiveNews::Kind::act, 0, "skip"}}, sequence));
    // A record too long for any payload is left out, the others kept.
    const auto cut = news_payloads(
        "a", "b",
        {{LiveNews::Kind::join, 1, std::string(9000, 'x')}, {LiveNews::Kind::gone, 2, ""}},
        sequence);
    ASSERT_EQ(cut.size(), 1U);
    EXPECT_EQ(parse_news_payload(cut[0])->news,
              (std::vector<LiveNews>{{LiveNews::Kind::gone, 2, ""}}));
}

TEST(LiveNews, WhatIsNotOursIsRefusedAndABadRecordLeftOut) {
    // In turn: nothing at all, a header without its number, a blank inside a name, another first
    // word, an empty receiver, and 9000 bytes without a header.
    for (const std::string& bad :
         std::vector<std::string>{"", "quarn-live\ta\tb", "quarn-live\ta b\tc\t1", "other\ta\tb\t1",
                                  "quarn-live\ta\t\t1", std::string(9000, 'q')})
        EXPECT_FALSE(parse_news_payload(bad)) << bad;
    // Good records stand around the bad ones: an unknown kind, an id that is no number, an escape
    // cut after one digit and one whose digits are not hexadecimal. Only ids 1 and 5 remain, the
    // last without a closing newline.
    const std::optional<NewsPayload> some = parse_news_payload(
        "quarn-live\ta\t*\t1\ngone\t1\t\nfly\t2\t\ngone\tx\t\njoin\t3\t%4\njoin\t4\t%"
        "zz\ngone\t5\t");
    ASSERT_TRUE(some);
    EXPECT_EQ(some->news, (std::vector<LiveNews>{{LiveNews::Kind::gone, 1, ""},
                                                 {LiveNews::Kind::gone, 5, ""}}));
    // Any bytes: never a crash.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes = "quarn-live\ta\tb\t1\n";
        // The literal has eight characters, so index 8 picks its closing NUL and zero bytes are
        // tried too. The sound header lets the noise reach the record reader, and the fixed seed
        // repeats the same noise in each run.
        for (int k = 0; k < 60; ++k) bytes += "\t\n%ajg1\x80"[random() % 9];
        parse_news_payload(bytes);
    }
}

TEST(LiveNews, ADrillsStartGoesToTheWallClockAndBackToTheSameMoment) {
    const LiveCall drill{
        LiveCall::Kind::drill, 2, 5, {"PS 23:1", "THE"}, 5'000'000'000ns, 0, 0, 0, {}};
    // Two servers, their monotonic clocks started apart, their wall clocks the same.
    const LiveTime a_offset = 1'766'000'000'000'000'000ns, b_offset = a_offset + 3'600s;
    const std::optional<std::string> on_wall = call_moved(call_datagram(drill), a_offset);
    ASSERT_TRUE(on_wall);
    EXPECT_EQ(parse_call(*on_wall)->starts_at, wall_of(drill.starts_at, a_offset));
    const std::optional<std::string> on_b = call_moved(*on_wall, -b_offset);
    ASSERT_TRUE(on_b);
    // The drill starts at 5 s on the first clock. The second offset is 3600 s larger, so the same
    // moment there is 5 - 3600 = -3595 s: a start may be negative on a server whose clock began
    // later.
    EXPECT_EQ(parse_call(*on_b)->starts_at, drill.starts_at - 3'600s);
    EXPECT_EQ(local_of(wall_of(drill.starts_at, a_offset), a_offset), drill.starts_at);
    // Other calls are as they were; what is not a call is refused.
    const LiveCall stop{LiveCall::Kind::stop, 2, 0, {}, {}, 0, 0, 0, {}};
    // A stop has no start to move, so its text must come back byte for byte.
    EXPECT_EQ(call_moved(call_datagram(stop), a_offset), call_datagram(stop));
    EXPECT_FALSE(call_moved("answer\n1\nright\n3", a_offset));
}

}  // namespace
}  // namespace quarn
