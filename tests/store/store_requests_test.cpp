#include "store/store_requests.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(StoreRequests, AsksAndAnswersComeBackAsTheyWent) {
    const StoreAsk asks[] = {
        {StoreAsk::Kind::claim, "a-1", {}, {}},
        {StoreAsk::Kind::list, "b2", {}, {}},
        {StoreAsk::Kind::enter, "c", {"O'N\x82IL\n", "01-\"01", -50.5f}, {}},
        {StoreAsk::Kind::record, "d", {}, "2026,\"a\r\nb\",1"},
    };
    for (const StoreAsk& a : asks) EXPECT_EQ(parse_store_ask(store_ask_datagram(a)), a);
    StoreAnswer full{"x", true, "", 32767, 12, 40, {}};
    for (int i = 0; i < 11; ++i) full.list.push_back({"N" + std::to_string(i), "d", 100.0f - i});
    const StoreAnswer answers[] = {full, {"y", false, "the store is away", 0, 0, 0, {}}};
    for (const StoreAnswer& a : answers) EXPECT_EQ(parse_store_answer(store_answer_datagram(a)), a);
}

TEST(StoreRequests, AnythingElseAGameMaySendIsNoAsk) {
    for (const char* bytes :
         {"", "store ", "store claim", "store claim\n", "store claim\nbad id",
          "store claim\na\nmore", "store enter\na\n1\nzz\n00", "store enter\na\nnan\n41\n42",
          "store record\na\n4", "store drop\na", "title\n0\n0\n0\n0", "live wait\n1"})
        EXPECT_FALSE(parse_store_ask(bytes).has_value()) << bytes;
    EXPECT_FALSE(parse_store_ask("store claim\n" + std::string(100, 'a')).has_value());
}

}  // namespace
}  // namespace quarn
