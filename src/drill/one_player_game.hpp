// The one-player game: the Bible-ready screen, ten drills under the countdown, their outcomes
// with the next-drill menu, and the final score with its rating.
#pragma once

#include <string>

#include "console/console.hpp"
#include "drill/answer_entry.hpp"
#include "game/game.hpp"
#include "game/step.hpp"

namespace quarn {

// The step: the ready screen, the ten drills and the final score.
Step play_one_player_game(Game& g);

// A drill's set-up on the drill screen: clears the lines of the previous drill (the menu
// included), draws a verse not asked yet, shows its reference and the prompt, and resets the
// countdown and the answer entry.
void set_up_drill(Game& g, OnePlayerGame& game);
// The same for the verse already in `game`.
void show_drill(Screen& s, OnePlayerGame& game);
// The drill screen's fixed parts: the title and the two frames, on a cleared screen.
void draw_drill_screen(Screen& s);

// A delivered tick of a one-player drill: shows the points, then lowers the countdown; at -1 it
// switches the timer off and ends the answer wait.
TickResult one_player_tick(Console& c, OnePlayerGame& game);

// The outcomes, in the message lines of the drill screen.
void show_correct(Console& c, OnePlayerGame& game);
void show_incorrect(Console& c, const OnePlayerGame& game);
void show_time_up(Console& c, const OnePlayerGame& game);

struct Rating {
    const char* text;
    int col;  // on row 10
    int fg;   // on cyan
};
const Rating& rating_for(float score);

// The banner under the tenth drill's outcome, a key, then the final screen with the rating.
void show_final_score(Console& c, float score);

}  // namespace quarn
