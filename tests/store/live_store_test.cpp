// The live drill's part of the store against a real PostgreSQL: one owner's lock at a time,
// freed with its connection; the news heard by the others; the owner's pages as published.
#include "store/live_store.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "store/store.hpp"
#include "test_postgres.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

#define NEED_POSTGRES(db)                        \
    const TestDatabase db;                       \
    if (!db.ready()) {                           \
        if (!db.admin.empty()) FAIL() << db.why; \
        GTEST_SKIP() << db.why;                  \
    }

// What `s` hears within 5 s.
std::vector<std::string> heard_soon(LiveStore& s) {
    std::vector<std::string> out;
    for (int i = 0; i < 250 && out.empty(); ++i) {
        pollfd p{s.socket(), POLLIN, 0};
        ::poll(&p, 1, 20);
        out = s.heard();
    }
    return out;
}

TEST(LiveStore, OneOwnerAtATimeItsLockFreedWithItsConnection) {
    NEED_POSTGRES(db);
    { Store schema(db.uri); }
    auto a = std::make_unique<LiveStore>(db.uri);
    LiveStore b(db.uri);
    EXPECT_TRUE(a->try_own());
    EXPECT_TRUE(a->try_own());  // held already
    EXPECT_FALSE(b.try_own());
    a->let_go();
    EXPECT_TRUE(b.try_own());
    b.let_go();
    EXPECT_TRUE(a->try_own());
    a.reset();  // the owner's process gone
    EXPECT_TRUE(b.try_own());
}

TEST(LiveStore, NewsIsHeardByEveryListenerInOrderAndEqualPayloadsOfOneSendingOnce) {
    NEED_POSTGRES(db);
    { Store schema(db.uri); }
    LiveStore a(db.uri), b(db.uri);
    // PostgreSQL sends equal payloads of one transaction once: the news numbers each.
    const std::vector<std::string> sent = {"one \"quoted\" \\ back", "two", "two", "three"};
    a.notify(sent);
    std::vector<std::string> got;
    while (got.size() < 3) {
        const std::vector<std::string> more = heard_soon(b);
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, (std::vector<std::string>{sent[0], "two", "three"}));
}

TEST(LiveStore, ThePublishedPagesAreShownFreshWhileTheOwnerHoldsItsLock) {
    NEED_POSTGRES(db);
    { Store schema(db.uri); }
    auto owner = std::make_unique<LiveStore>(db.uri);
    LiveStore other(db.uri);
    EXPECT_FALSE(other.shown().has_value());
    ASSERT_TRUE(owner->try_own());
    const LiveShown s{"srv-a",
                      "drill",
                      1766700000123456789,
                      ",\"live\":{\"x\":\"\xc3\xa9\"}",
                      std::string("\0\xff", 2),
                      true};
    owner->publish(s);
    const std::vector<std::string> told = heard_soon(other);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0], std::string(live_shown_word) + "\tsrv-a");
    EXPECT_EQ(other.shown(), s);
    owner.reset();
    // Its backend lets the lock go a moment after the connection ends.
    LiveShown stale = s;
    stale.fresh = false;
    std::optional<LiveShown> after;
    for (int i = 0; i < 500 && (!after || after->fresh); ++i) {
        after = other.shown();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(after, stale);
    // An owner's end removes its row.
    LiveStore next(db.uri);
    next.publish({"srv-a", "", 0, "", "", false});
    EXPECT_FALSE(other.shown().has_value());
}

}  // namespace
}  // namespace quarn
