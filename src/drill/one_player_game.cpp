/*
 * Plays ten drills for one player and passes the score to the high-score check. Each drill picks a
 * verse, resets the countdown and the entry, reads the answer while one_player_tick counts down,
 * and shows one of three outcomes; the menu then decides whether another drill follows. Drill
 * number, verse, countdown and score sit in one OnePlayerGame that these functions share. The
 * frames from draw_drill_screen must be on the screen before show_drill fills them. The live drill
 * calls the same drawing, tick and outcome functions with verses of its own.
 */
#include "drill/one_player_game.hpp"

#include "base/letter_case.hpp"
#include "console/frame.hpp"
#include "drill/next_drill_menu.hpp"
#include "drill/ready_screen.hpp"
#include "game/game.hpp"

namespace quarn {

void draw_drill_screen(Screen& s) {
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    print_at(s, 2, 17, colour::red, colour::black, "DRILL #");
    draw_frame(s, 4, 10, 8, 30, colour::blue, colour::cyan);
    draw_frame(s, 10, 10, 14, 30, colour::blue, colour::cyan);
}

void set_up_drill(Game& g, OnePlayerGame& game) {
    game.picked = pick_verse(g.bank, g.used, g.rng);
    // The record is copied into the game, so everything after this reads game.verse and works the
    // same for a verse that did not come from the bank.
    game.verse = g.bank.slots[static_cast<std::size_t>(game.picked.slot)];
    show_drill(g.con.screen, game);
}

void show_drill(Screen& s, OnePlayerGame& game) {
    number_at(s, 2, 24, colour::cyan, colour::black, game.drill);
    // Blanked first, or a short reference would leave the tail of a longer one behind it.
    print_at(s, 6, 12, colour::black, colour::cyan, blanks(20));
    print_at(s, 12, 12, colour::black, colour::cyan, blanks(20));
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 18, 11, colour::light_grey, colour::black, blanks(28));
    clear_next_drill_menu(s);
    print_at(s, 6, 12, colour::black, colour::cyan, game.verse.reference);
    print_at(s, 16, 8, colour::light_grey, colour::black, "PLEASE ENTER THE FIRST WORD");
    print_at(s, 17, 7, colour::light_grey, colour::black, "OF THE VERSE WHEN YOU FIND IT");
    print_at(s, 6, 2, colour::green, colour::black, "POINTS");
    print_at(s, 6, 35, colour::green, colour::black, "SCORE");
    // Set before read_answer arms the timer, so the first tick shows the full 100.
    game.countdown = 100;
    game.entry = new_answer_entry(one_player_editor);
}

namespace {

// One drill from its set-up to its outcome.
void play_drill(Game& g, OnePlayerGame& game) {
    Console& c = g.con;
    set_up_drill(g, game);
    report_status(g, status_screens::drill);
    const AnswerEnd end = read_answer(c, game.entry, one_player_editor,
                                      [&c, &game] { return one_player_tick(c, game); });
    if (end == AnswerEnd::time_up) {
        show_time_up(c, game);
        return;
    }
    // From here no tick comes: the countdown keeps the value it had at the last key.
    c.timer.hold();
    if (same_answer(game.entry.answer(), game.verse.first_word)) {
        game.right += 1;
        show_correct(c, game);
        // The other two outcomes leave the score and the count of right answers unchanged, so they
        // send no second report.
        report_status(g, status_screens::drill);
    } else {
        show_incorrect(c, game);
    }
}

// Ordered from the best band down, since rating_for picks by index. The column goes with the
// length of the text: the 7 characters of "GOOD !!" start at 19, the 19 of the last one at 12.
const Rating ratings[] = {
    {"EXCELLENT !!", 16, colour::magenta},
    {"GOOD !!", 19, colour::red},
    {"AVERAGE !", 17, colour::blue},
    {"YOU CAN DO BETTER !", 12, colour::blue},
};

}  // namespace

TickResult one_player_tick(Console& c, OnePlayerGame& game) {
    number_at(c.screen, 7, 2, colour::white, colour::blue, game.countdown);
    print_at(c.screen, 8, 1, colour::light_grey, colour::black, blanks(5));
    game.countdown -= 1;
    // The first tick shows 100 and leaves 99. The 101st shows 0 and leaves -1, so the player still
    // has a full interval with 0 on display's predecessor, 1, before the end.
    if (game.countdown > -1) return TickResult::carry_on;
    c.timer.disable();
    return TickResult::end_wait;
}

void show_correct(Console& c, OnePlayerGame& game) {
    Screen& s = c.screen;
    // Worth the number last shown, which is one above the countdown: if the last tick showed 85,
    // the countdown is 84 and the score grows by 85.
    game.score += game.countdown + 1;
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 18, 11, colour::light_grey, colour::black, blanks(28));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 16, 18, colour::blink + colour::red, colour::black, "CORRECT");
    print_at(s, 18, 11, colour::light_grey, colour::black, "YOU SCORED     POINTS");
    // Lands in the five blanks after "YOU SCORED", which take columns 21 to 25.
    number_at(s, 18, 21, colour::light_cyan, colour::black, game.countdown + 1);
    number_at(s, 7, 35, colour::white, colour::blue, game.score);
}

void show_incorrect(Console& c, const OnePlayerGame& game) {
    Screen& s = c.screen;
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 18, 11, colour::light_grey, colour::black, blanks(30));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 16, 16, colour::blink + colour::red, colour::black, "INCORRECT");
    print_at(s, 18, 11, colour::light_grey, colour::black, "CORRECT ANSWER IS        ");
    print_at(s, 18, 29, colour::brown, colour::black, cp437_upper(game.verse.first_word));
}

void show_time_up(Console& c, const OnePlayerGame& game) {
    Screen& s = c.screen;
    // The timer is off after the last tick; holding it starts a full interval.
    c.timer.hold();
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 16, 17, colour::green, colour::black, "TIME IS UP");
    print_at(s, 18, 11, colour::light_grey, colour::black, "CORRECT ANSWER IS        ");
    print_at(s, 18, 29, colour::brown, colour::black, cp437_upper(game.verse.first_word));
}

const Rating& rating_for(float score) {
    // Tested from the top down, each bound belonging to the higher band: 500 is "GOOD !!", 499 is
    // "AVERAGE !". Anything under 300 gets the last rating.
    if (score >= 700) return ratings[0];
    if (score >= 500) return ratings[1];
    if (score >= 300) return ratings[2];
    return ratings[3];
}

void show_final_score(Console& c, float score) {
    Screen& s = c.screen;
    clear_next_drill_menu(s);
    print_at(s, 20, 11, colour::red, colour::light_grey, " QUARN DRILL IS OVER ");
    print_at(s, 22, 6, colour::blue, colour::light_grey, " PRESS ANY KEY FOR FINAL SCORE ");
    // The tenth drill's outcome stays readable above the banner until this key, after which the
    // screen is cleared.
    wait_any_key(c);
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 6, 6, 12, 35, colour::blue, colour::cyan);
    print_at(s, 8, 8, colour::black, colour::cyan, "YOUR SCORE IS       POINTS !");
    number_at(s, 8, 22, colour::brown, colour::cyan, score);
    const Rating& r = rating_for(score);
    print_at(s, 10, r.col, r.fg, colour::cyan, r.text);
}

Step play_one_player_game(Game& g) {
    OnePlayerGame& game = g.one_player;
    // Reset before the ready screen, so the classroom hears of drill 1 with no score yet.
    game = OnePlayerGame{};
    g.players = 1;
    report_status(g, status_screens::drill);
    show_ready_screen(g.con, "BIBLE READY ?");
    draw_drill_screen(g.con.screen);
    for (;;) {
        play_drill(g, game);
        // Checked before the menu, so the tenth drill goes straight to the final score without
        // offering one.
        if (game.drill == 10) break;
        switch (next_drill_menu(g.con)) {
            case MenuChoice::next_drill:
                break;
            case MenuChoice::quit:
                // Leaving from the menu sets no candidate, so an unfinished game does not reach
                // the high-score check from here.
                return Step::exit_sequence;
            case MenuChoice::new_game:
                return Step::start_new_game;
        }
        game.drill += 1;
        // Recorded before the loop comes round, because the next pick_verse is given g.used to
        // avoid repeats.
        g.used.push_back(game.picked.id);
    }
    report_status(g, status_screens::final_score);
    show_final_score(g.con, game.score);
    // The first field is false for a one-player game; a duel passes true together with its
    // winner's name.
    g.candidate = Candidate{false, game.score, ""};
    return Step::check_high_score;
}

}  // namespace quarn
