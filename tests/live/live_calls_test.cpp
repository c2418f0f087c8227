// The datagrams between the server and a game in a live drill, both ways.
#include "live/live_calls.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(LiveCalls, EveryKindGoesThereAndBack) {
    // The samples strain the text form: a time too large for 32 bits, a total with a fraction, and
    // a name made of bytes outside ASCII. Whole calls are compared, so a field lost on the way
    // shows.
    const LiveCall calls[] = {
        {LiveCall::Kind::wait, 3, 0, {}, {}, 0, 0, 0, {}},
        {LiveCall::Kind::drill, 2, 10, {"JOHN 3:16", "FOR"}, 123456789012345ns, 0, 0, 0, {}},
        {LiveCall::Kind::stop, 4, 0, {}, {}, 0, 0, 0, {}},
        {LiveCall::Kind::standings, 5, 0, {}, {}, 2, 8, 240, {{"MARY", 310}}},
        {LiveCall::Kind::over, 10, 0, {}, {}, 1, 30, 812.5, {{"A", 3}, {"B", 2}, {"\x80\xff", 1}}},
    };
    for (const LiveCall& c : calls) {
        const std::string d = call_datagram(c);
        SCOPED_TRACE(d);
        EXPECT_LT(d.size(), live_datagram_limit);
        EXPECT_EQ(parse_call(d), c);
    }
    // A line end inside a text cannot split the record.
    LiveCall odd{LiveCall::Kind::drill, 1, 1, {"A\nB", "C\rD"}, 5ns, 0, 0, 0, {}};
    // Fields are separated by line ends, so a raw one would shift whatever follows it. It comes
    // back as a blank, which is why this call cannot join the loop above.
    const std::optional<LiveCall> back = parse_call(call_datagram(odd));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->verse.reference, "A B");
    EXPECT_EQ(back->verse.first_word, "C D");
}

TEST(LiveCalls, WhatIsNotOneOfOursIsRefused) {
    // Among these are a drill lacking its last line, a name with no total after it, a number out
    // of range (99) and a stop with a line too many.
    for (const char* d :
         {"", "live", "live wait", "live wait\nx", "live nap\n1", "live drill\n1\n10\n5\nREF",
          "live drill\n1\n0\n5\nREF\nW", "live over\n1\n1\n2", "live over\n1\n1\n2\n3\nA",
          "drill\n1", "live wait\n99", "live stop\n1\n2"})
        EXPECT_FALSE(parse_call(d)) << d;
}

TEST(LiveAnswers, ThereAndBackAndRefused) {
    for (const LiveAnswer& a :
         {LiveAnswer{1, LiveOutcome::right, 87}, LiveAnswer{10, LiveOutcome::wrong, 0},
          LiveAnswer{3, LiveOutcome::time_up, 0}}) {
        const std::optional<LiveAnswer> back = parse_answer(answer_datagram(a));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->drill, a.drill);
        EXPECT_EQ(back->outcome, a.outcome);
        EXPECT_EQ(back->points, a.points);
    }
    // The usual number conversions accept "nan", and a total that took it in could no longer be
    // ranked.
    for (const char* d : {"answer\n1\nright", "answer\n1\nfine\n3", "answer\nx\nright\n3",
                          "answer\n1\nright\nnan", "title\n1\n1\n0\n0"})
        EXPECT_FALSE(parse_answer(d)) << d;
}

}  // namespace
}  // namespace quarn
