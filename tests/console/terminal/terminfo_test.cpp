/*
 * Checks both treatments of a terminfo string: delay marks are taken out of it, and numbers are
 * put in by running the small stack program it holds.
 */
#include "console/terminal/terminfo.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(Terminfo, StringsLoseTheirPaddingAndAbsentOnesAreEmpty) {
    struct Case {
        const char* name;
        const char* cap;
        std::string bytes;
    };
    const Case cases[] = {
        {"absent", nullptr, ""},
        {"not a string capability", reinterpret_cast<const char*>(-1), ""},
        {"no padding", "\x1b[H\x1b[2J", "\x1b[H\x1b[2J"},
        {"padding inside and at the end", "\x1b[H$<5>\x1b[2J$<50/>", "\x1b[H\x1b[2J"},
        {"a dollar that starts no delay stays", "a$b$<", "a$b$<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_padding(c.cap), c.bytes);
    }
}

TEST(Terminfo, ParameterisedStringsAreFilledIn) {
    EXPECT_EQ(fill_cap("\x1b[%i%p1%d;%p2%dH", 4, 9), "\x1b[5;10H");
    // 12 is not below 8, so the else branch writes 9 and then 12 - 8 = 4, giving 94.
    EXPECT_EQ(fill_cap("\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m", 12), "\x1b[94m");
}

}  // namespace
}  // namespace quarn
