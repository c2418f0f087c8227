#include "drill/one_player_game.hpp"

#include "console/frame.hpp"
#include "drill/next_drill_menu.hpp"
#include "game/game.hpp"

namespace quarn {

namespace {

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// Each of these starts past the 36 columns left after column 5, so it blanks the row below:
// rows 21-23 (the menu) go, row 20 stays.
void blank_menu_rows(Screen& s) {
    for (int row = 20; row <= 22; ++row) print_at(s, row, 5, 7, 0, blanks(39));
}

void show_ready_screen(Console& c) {
    Screen& s = c.screen;
    set_colors(s, 7, 0);
    clear_screen(s);
    draw_frame(s, 8, 10, 14, 29, 1, 3);
    print_at(s, 10, 13, 0, 3, "DO YOU HAVE YOUR");
    print_at(s, 12, 15, 0, 3, "BIBLE READY ?");
    print_at(s, 17, 8, 2, 0, "PRESS ANY KEY FOR DRILL #1");
    wait_any_key(c);
}

void draw_drill_screen(Screen& s) {
    set_colors(s, 7, 0);
    clear_screen(s);
    print_at(s, 2, 17, 4, 0, "DRILL #");
    draw_frame(s, 4, 10, 8, 30, 1, 3);
    draw_frame(s, 10, 10, 14, 30, 1, 3);
}

}  // namespace

void set_up_drill(Game& g, OnePlayerGame& game) {
    Screen& s = g.con.screen;
    number_at(s, 2, 24, 3, 0, game.drill);
    print_at(s, 6, 12, 0, 3, blanks(20));
    print_at(s, 12, 12, 0, 3, blanks(20));
    print_at(s, 16, 8, 7, 0, blanks(32));
    print_at(s, 17, 7, 7, 0, blanks(33));
    print_at(s, 18, 11, 7, 0, blanks(28));
    blank_menu_rows(s);
    game.picked = pick_verse(g.bank, g.used, g.rng);
    game.verse = g.bank.slots[static_cast<std::size_t>(game.picked.slot)];
    print_at(s, 6, 12, 0, 3, game.verse.reference);
    print_at(s, 16, 8, 7, 0, "PLEASE ENTER THE FIRST WORD");
    print_at(s, 17, 7, 7, 0, "OF THE VERSE WHEN YOU FIND IT");
    print_at(s, 6, 2, 2, 0, "POINTS");
    print_at(s, 6, 35, 2, 0, "SCORE");
    game.countdown = 100;
    game.entry = new_answer_entry(one_player_editor);
}

namespace {

// One drill from its set-up to its outcome.
void play_drill(Game& g, OnePlayerGame& game) {
    Console& c = g.con;
    set_up_drill(g, game);
    const AnswerEnd end = read_answer(c, game.entry, one_player_editor,
                                      [&c, &game] { return one_player_tick(c, game); });
    if (end == AnswerEnd::time_up) {
        show_time_up(c, game);
        return;
    }
    // From here no tick comes: the countdown keeps the value it had at the last key.
    c.timer.hold();
    if (game.entry.answer() == game.verse.first_word)
        show_correct(c, game);
    else
        show_incorrect(c, game);
}

const Rating ratings[] = {
    {"EXCELLENT !!", 16, 5},
    {"GOOD !!", 19, 4},
    {"AVERAGE !", 17, 1},
    {"YOU CAN DO BETTER !", 12, 1},
};

}  // namespace

TickResult one_player_tick(Console& c, OnePlayerGame& game) {
    number_at(c.screen, 7, 2, 15, 1, game.countdown);
    print_at(c.screen, 8, 1, 7, 0, blanks(5));
    game.countdown -= 1;
    if (game.countdown > -1) return TickResult::carry_on;
    c.timer.disable();
    return TickResult::end_wait;
}

void show_correct(Console& c, OnePlayerGame& game) {
    Screen& s = c.screen;
    game.score += game.countdown + 1;
    print_at(s, 16, 8, 7, 0, blanks(32));
    print_at(s, 18, 11, 7, 0, blanks(28));
    print_at(s, 17, 7, 7, 0, blanks(33));
    print_at(s, 16, 18, 20, 0, "CORRECT");
    print_at(s, 18, 11, 7, 0, "YOU SCORED     POINTS");
    number_at(s, 18, 21, 11, 0, game.countdown + 1);
    number_at(s, 7, 35, 15, 1, game.score);
}

void show_incorrect(Console& c, const OnePlayerGame& game) {
    Screen& s = c.screen;
    print_at(s, 16, 8, 7, 0, blanks(32));
    print_at(s, 18, 11, 7, 0, blanks(30));
    print_at(s, 17, 7, 7, 0, blanks(33));
    print_at(s, 16, 16, 20, 0, "INCORRECT");
    print_at(s, 18, 11, 7, 0, "CORRECT ANSWER IS        ");
    print_at(s, 18, 29, 6, 0, game.verse.first_word);
}

void show_time_up(Console& c, const OnePlayerGame& game) {
    Screen& s = c.screen;
    // The timer is off after the last tick; holding it starts a full interval.
    c.timer.hold();
    print_at(s, 16, 8, 7, 0, blanks(32));
    print_at(s, 17, 7, 7, 0, blanks(33));
    print_at(s, 16, 17, 2, 0, "TIME IS UP");
    print_at(s, 18, 11, 7, 0, "CORRECT ANSWER IS        ");
    print_at(s, 18, 29, 6, 0, game.verse.first_word);
}

const Rating& rating_for(float score) {
    if (score >= 700) return ratings[0];
    if (score >= 500) return ratings[1];
    if (score >= 300) return ratings[2];
    return ratings[3];
}

void show_final_score(Console& c, float score) {
    Screen& s = c.screen;
    blank_menu_rows(s);
    print_at(s, 20, 11, 4, 7, " QUARN DRILL IS OVER ");
    print_at(s, 22, 6, 1, 7, " PRESS ANY KEY FOR FINAL SCORE ");
    wait_any_key(c);
    set_colors(s, 7, 0);
    clear_screen(s);
    draw_frame(s, 6, 6, 12, 35, 1, 3);
    print_at(s, 8, 8, 0, 3, "YOUR SCORE IS       POINTS !");
    number_at(s, 8, 22, 6, 3, score);
    const Rating& r = rating_for(score);
    print_at(s, 10, r.col, r.fg, 3, r.text);
}

Step play_one_player_game(Game& g) {
    OnePlayerGame& game = g.one_player;
    show_ready_screen(g.con);
    game = OnePlayerGame{};
    draw_drill_screen(g.con.screen);
    for (;;) {
        play_drill(g, game);
        if (game.drill == 10) break;
        switch (next_drill_menu(g.con)) {
            case MenuChoice::next_drill:
                break;
            case MenuChoice::quit:
                return Step::exit_sequence;
            case MenuChoice::new_game:
                return Step::start_new_game;
        }
        game.drill += 1;
        g.used.push_back(game.picked.id);
    }
    show_final_score(g.con, game.score);
    g.candidate = Candidate{false, game.score, ""};
    return Step::check_high_score;
}

}  // namespace quarn
