/*
 * Drives next_drill_menu with queued keys and checks the lines it draws, the choice it returns and
 * what stays in the queue. The keys go in before the call, since the menu returns only on C, Q or
 * N.
 */
#include "drill/next_drill_menu.hpp"

#include <gtest/gtest.h>

#include "console/scripted_platform.hpp"

namespace quarn {
namespace {

TEST(NextDrillMenu, ShowsThreeLinesWithColouredKeyCaps) {
    ScriptedPlatform p;
    Console c(p);
    p.type("c");
    next_drill_menu(c);
    EXPECT_EQ(row_text(c.screen, 21, 10, 33), "press  C  for next drill");
    EXPECT_EQ(row_text(c.screen, 22, 10, 26), "press  Q  to quit");
    EXPECT_EQ(row_text(c.screen, 23, 10, 31), "press  N  for new game");
    EXPECT_EQ(c.screen.at(21, 10).attr, attribute(7, 0));
    // The cap's colour takes in the blanks around the letter: this checks the letter itself on row
    // 21, the next two the blank before it on row 22 and the blank after it on row 23.
    EXPECT_EQ(c.screen.at(21, 17).attr, attribute(15, 4));
    EXPECT_EQ(c.screen.at(22, 16).attr, attribute(15, 6));
    EXPECT_EQ(c.screen.at(23, 18).attr, attribute(15, 2));
    EXPECT_EQ(c.screen.fg, 7);
    EXPECT_EQ(c.screen.bg, 0);
}

TEST(NextDrillMenu, TakesCQOrNInEitherCaseAndDropsOtherKeys) {
    struct Case {
        const char* name;
        std::string keys;
        MenuChoice choice;
        bool keys_left;
    };
    // The literal with \x1b is split in two because a hex escape would otherwise take the 1 after
    // it as a further digit.
    const Case cases[] = {
        {"c", "c", MenuChoice::next_drill, false},
        {"C", "C", MenuChoice::next_drill, false},
        {"q", "q", MenuChoice::quit, false},
        {"Q", "Q", MenuChoice::quit, false},
        {"n", "n", MenuChoice::new_game, false},
        {"N", "N", MenuChoice::new_game, false},
        {"other keys are dropped",
         "xy \r\x1b"
         "1q",
         MenuChoice::quit, false},
        {"keys after the choice stay queued", "cab", MenuChoice::next_drill, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Console con(p);
        p.press(keys::f1).type(c.keys);
        EXPECT_EQ(next_drill_menu(con), c.choice);
        EXPECT_EQ(p.keys_left(), c.keys_left);
    }
}

}  // namespace
}  // namespace quarn
