// The menu after drills 1 to 9 of either game mode: next drill, quit or a new game.
//
// Call it with the timer held; it only polls the keyboard. The two-player game calls it after
// each outcome of drills 1 to 9 and, on next_drill, finishes the drill and starts the next; on
// quit it goes to Step::exit_sequence and on new_game to Step::start_new_game, like the
// one-player game. The menu stays on rows 21-23 until the next drill's set-up blanks them.
#pragma once

#include "console/console.hpp"

namespace quarn {

enum class MenuChoice { next_drill, quit, new_game };

// Shows the menu and waits for C, Q or N in either case; every other key is dropped.
MenuChoice next_drill_menu(Console& c);

// Blanks the menu's rows. Each blanking starts past the 36 columns left after column 5, so it
// blanks the row below: rows 21-23 go, row 20 stays.
void clear_next_drill_menu(Screen& s);

}  // namespace quarn
