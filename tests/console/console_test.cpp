#include "console/console.hpp"

#include <gtest/gtest.h>

#include "console/scripted_platform.hpp"

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(Console, PollGivesKeysInOrderAndNoneWhenNone) {
    ScriptedPlatform p;
    Console c(p);
    EXPECT_EQ(poll_key(c), std::nullopt);
    p.type("a").press(keys::f1).press(keys::enter);
    EXPECT_EQ(poll_key(c), char_key('a'));
    EXPECT_EQ(poll_key(c), keys::f1);
    EXPECT_EQ(poll_key(c), keys::enter);
    EXPECT_EQ(poll_key(c), std::nullopt);
}

// A paste's characters reach only a field that takes a paste; its line end and other control
// keys never do, and outside such a field all of it is dropped.
TEST(Console, APastesKeysReachOnlyAFieldAndOnlyAsCharacters) {
    ScriptedPlatform p;
    Console c(p);
    const auto pasted = [&](const std::string& text) {
        p.press(keys::paste_start).type(text).press(keys::paste_end);
    };
    pasted("qn\rx");
    p.type("c");
    EXPECT_EQ(poll_key(c), char_key('c'));  // a menu sees only the key typed after
    {
        const PasteField field(c);
        pasted("ab\r\x1b");
        p.press(keys::enter);
        EXPECT_EQ(poll_key(c), char_key('a'));
        EXPECT_EQ(poll_key(c), char_key('b'));
        EXPECT_EQ(poll_key(c), keys::enter);  // typed, not pasted
        // What a field leaves of a paste is dropped once it ends.
        p.press(keys::paste_start).type("xyz");
        EXPECT_EQ(poll_key(c), char_key('x'));
    }
    p.type("w").press(keys::paste_end).type("v");
    EXPECT_EQ(poll_key(c), char_key('v'));
    EXPECT_EQ(poll_key(c), std::nullopt);
}

TEST(Key, TextAndUpperCaseFoldAsTheKeysTextDoes) {
    struct Case {
        const char* name;
        Key key;
        std::string text;
        Key upper;
    };
    const Case cases[] = {
        {"small letter", char_key('a'), "a", char_key('A')},
        {"capital letter", char_key('Z'), "Z", char_key('Z')},
        {"brace after z", char_key('{'), "{", char_key('{')},
        {"accented e", char_key(130), "\x82", char_key(130)},
        {"F1", keys::f1, std::string("\0\x3b", 2), keys::f1},
        // Alt+1 is scan code 120, a small x: folded like the key's text.
        {"Alt+1", scan_key(120), std::string("\0x", 2), scan_key('X')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.key.text(), c.text);
        EXPECT_EQ(to_upper(c.key), c.upper);
        EXPECT_EQ(to_upper(c.key).text(), to_upper(c.text));
    }
}

TEST(Console, WaitSleepsUntilTheKeyArrivesAndShowsTheScreenFirst) {
    ScriptedPlatform p;
    Console c(p);
    p.after(3s).type("x");
    print_at(c.screen, 1, 1, 7, 0, "shown");
    c.screen.beeps = 1;
    EXPECT_EQ(wait_any_key(c), char_key('x'));
    EXPECT_EQ(p.now(), 3s);
    ASSERT_EQ(p.presented.size(), 1u);
    EXPECT_EQ(row_text(p.presented[0].screen, 1, 1, 5), "shown");
    EXPECT_EQ(p.beeps, 1);
    EXPECT_EQ(c.screen.beeps, 0);
}

TEST(Console, KeyTypedBeforeTheWaitEndsItAtOnce) {
    ScriptedPlatform p;
    Console c(p);
    p.type("q");
    EXPECT_EQ(wait_any_key(c), char_key('q'));
    EXPECT_TRUE(p.presented.empty());
    EXPECT_THROW(wait_any_key(c), ScriptExhausted);
}

TEST(Console, TicksRunDuringAWaitAndCanEndIt) {
    ScriptedPlatform p;
    Console c(p);
    int ticks = 0;
    c.timer.arm(1, [&] {
        ++ticks;
        print_at(c.screen, 7, 2, 15, 1, "tick");
        return ticks == 3 ? TickResult::end_wait : TickResult::carry_on;
    });
    c.timer.enable();
    p.after(10s).type("late");
    EXPECT_EQ(next_key(c), std::nullopt);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(p.now(), TickTimer::ticks_to_time(3 * 18));
    // The before_poll hook runs after each tick, before each poll.
    int polls = 0;
    c.timer.disable();
    EXPECT_EQ(next_key(c, [&] { ++polls; }), char_key('l'));
    EXPECT_GE(polls, 1);
}

// A pause lasts its length unless a key ends it; keys it drops, or keys after it, are not used.
TEST(Console, PauseEndsAtItsLengthOrAtAKeyThatEndsIt) {
    struct Case {
        const char* name;
        KeyInPause key;
        Instant key_at;  // when "a" is typed; "b" follows at 5 s
        Instant ends_at;
        Key next;  // the first key left after the pause
    };
    const Case cases[] = {
        {"no key", KeyInPause::ends_it, 3s, 1s, char_key('a')},
        {"a key ends it", KeyInPause::ends_it, 300ms, 300ms, char_key('b')},
        {"a key already typed", KeyInPause::ends_it, 0s, 0s, char_key('b')},
        {"a dropped key", KeyInPause::is_dropped, 300ms, 1s, char_key('b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        p.after(c.key_at).type("a").after(5s - c.key_at).type("b");
        pause(con, 1s, c.key);
        EXPECT_EQ(p.now(), c.ends_at);
        EXPECT_EQ(wait_any_key(con), c.next);
    }
}

}  // namespace
}  // namespace quarn
