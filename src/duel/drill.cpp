// One two-player drill: the buzzer phase, the claiming player's answer and the outcome, then
// the next-drill menu or, after the tenth drill, the final scores.
#include "base/letter_case.hpp"
#include "drill/answer_entry.hpp"
#include "drill/next_drill_menu.hpp"
#include "duel/two_player.hpp"

namespace quarn {
namespace {

// Where each player's score stands on the scoreboard.
int score_row(int player) {
    return player == 1 ? 9 : 12;
}

// Good only once play_two_player_drill has picked this drill's verse, since the slot indexes the
// bank directly.
const VerseRecord& current_verse(const Game& g) {
    return g.bank.slots[static_cast<std::size_t>(g.duel.verse.slot)];
}

// The last step of every outcome.
AfterDrill end_of_drill(Game& g) {
    // The tenth drill has no menu: it goes to the final scores, and its number is not raised.
    if (g.duel.drill == 10) return show_two_player_final(g);
    switch (next_drill_menu(g.con)) {
        case MenuChoice::next_drill:
            break;
        case MenuChoice::quit:
            return Step::exit_sequence;
        case MenuChoice::new_game:
            return Step::start_new_game;
    }
    finish_two_player_drill(g);
    // An empty result means there is no step to leave for, so the next drill can follow.
    return std::nullopt;
}

// The countdown shared by both phases' handlers; true when the time is up.
bool count_down(Game& g) {
    number_at(g.con.screen, 6, 30, colour::white, colour::blue, g.duel.points);
    // Lowered after it is shown, so points stays one below the number on the screen. The tick that
    // shows 0 leaves -1 and ends the phase.
    g.duel.points -= 1;
    if (g.duel.points != -1) return false;
    g.con.timer.hold();
    return true;
}

// player is 1 or 2 and is turned into an index here. There is no floor: a score of 30 with a
// change of -50 becomes -20. The status report comes last so that it finds the new score.
void change_score(Game& g, int player, float change) {
    float& score = g.duel.scores[static_cast<std::size_t>(player - 1)];
    score += change;
    number_at(g.con.screen, score_row(player), 30, colour::black, colour::cyan, score);
    report_status(g, status_screens::drill);
}

// The outcomes' clearing of the answering player's name and the request line.
void clear_answer_lines(Screen& s) {
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 19, 6, colour::light_grey, colour::black, blanks(34));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
}

// Only displays the loss. The callers pass the -50 to change_score themselves, so the figure
// printed here and theirs must be changed together.
void show_loss(Screen& s) {
    print_at(s, 18, 13, colour::light_grey, colour::black, "YOU LOOSE    POINTS");
    print_at(s, 18, 23, colour::red, colour::black, "50");
}

}  // namespace

// Sets up the drill and runs the buzzer phase: the first A or L claims the verse, and a countdown
// that runs out goes to nobody_buzzed. It blanks and fills lines only, so the scoreboard and
// frames must already be drawn. The result is the step to go to, or empty for another drill.
AfterDrill play_two_player_drill(Game& g) {
    Screen& s = g.con.screen;
    number_at(s, 2, 18, colour::cyan, colour::black, g.duel.drill);
    print_at(s, 6, 6, colour::black, colour::cyan, blanks(19));
    print_at(s, 12, 6, colour::black, colour::cyan, blanks(19));
    print_at(s, 16, 6, colour::light_grey, colour::black, blanks(30));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(23));
    print_at(s, 18, 11, colour::light_grey, colour::black, blanks(25));
    clear_next_drill_menu(s);

    // A verse whose first word is longer than the entry takes could never be answered right.
    g.duel.verse = pick_verse(g.bank, g.used, g.rng, longest_answer(two_player_editor));
    print_at(s, 6, 6, colour::black, colour::cyan, current_verse(g).reference);
    report_status(g, status_screens::drill);

    print_at(s, 16, 1, colour::light_grey, colour::black,
             "PLAYER 1 PRESS A WHEN YOU FIND THE VERSE");
    // The prompt is exactly 40 characters, a full row, with the player's number 8th and the key
    // 16th. These calls overprint both in colour, so rewording the prompt means moving them.
    print_at(s, 16, 8, colour::brown, colour::black, "1");
    print_at(s, 16, 16, colour::red, colour::black, "A");
    print_at(s, 18, 1, colour::light_grey, colour::black,
             "PLAYER 2 PRESS L WHEN YOU FIND THE VERSE");
    print_at(s, 18, 8, colour::green, colour::black, "2");
    print_at(s, 18, 16, colour::cyan, colour::black, "L");

    // Set once for both phases. answer_phase carries on with what is left: if the buzzer comes
    // after 80 was shown, points is 79 and the answering player's first tick shows 79.
    g.duel.points = 100;
    g.con.timer.arm(1, [&g] { return points_tick(g); });
    g.con.timer.enable();
    for (;;) {
        const std::optional<Key> key = next_key(g.con);
        if (!key) return nobody_buzzed(g);
        // Folded so that the buzzers work in either case. Any other key is ignored without
        // re-arming the timer, so it does not hold up the countdown.
        const Key folded = to_upper(*key);
        if (folded == char_key('A') || folded == char_key('L')) {
            // Stops the buzzer phase's ticks while the screen changes; read_answer arms and
            // enables the timer again.
            g.con.timer.disable();
            return answer_phase(g, folded == char_key('A') ? 1 : 2);
        }
    }
}

// Reached when the countdown ends with no claim. No score changes, unlike penalise_timeout, where
// a player had claimed the verse.
AfterDrill nobody_buzzed(Game& g) {
    Screen& s = g.con.screen;
    g.con.timer.hold();
    set_colors(s, colour::light_grey, colour::black);
    // Each 51 blanks clear their row and the start of the next.
    print_at(s, 16, 1, colour::light_grey, colour::black, blanks(51));
    print_at(s, 18, 1, colour::light_grey, colour::black, blanks(51));
    print_at(s, 19, 6, colour::light_grey, colour::black, blanks(34));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 17, 16, colour::light_grey, colour::black, "TIME IS UP");
    set_colors(s, colour::light_grey, colour::black);
    return end_of_drill(g);
}

// Runs only when the players choose to go on. The id must be in g.used before the next drill picks
// its verse.
void finish_two_player_drill(Game& g) {
    g.duel.drill += 1;
    g.used.push_back(g.duel.verse.id);
}

// Takes over from the buzzer phase with the points still left. Both prompts go, the claiming
// player's name appears between their rows, and the answer is read under the same countdown.
AfterDrill answer_phase(Game& g, int player) {
    Screen& s = g.con.screen;
    print_at(s, 16, 1, colour::light_grey, colour::black, blanks(40));
    print_at(s, 18, 1, colour::light_grey, colour::black, blanks(40));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 17, 18, colour::green, colour::black,
             display_name(g.duel.names[static_cast<std::size_t>(player - 1)]));
    print_at(s, 19, 6, colour::light_grey, colour::black, "ENTER THE FIRST WORD OF THE VERSE");

    // A fresh entry every drill: no text carries over from an earlier drill or game.
    AnswerEntry entry = new_answer_entry(two_player_editor);
    const AnswerEnd end =
        read_answer(g.con, entry, two_player_editor, [&g] { return points_tick(g); });
    // points_tick has already held the timer in this case, and whatever was typed so far is not
    // judged.
    if (end == AnswerEnd::time_up) return penalise_timeout(g, player);
    return judge_two_player_answer(g, player, entry.answer());
}

TickResult points_tick(Game& g) {
    return count_down(g) ? TickResult::end_wait : TickResult::carry_on;
}

// Every path from here ends in end_of_drill, so its result is passed straight back up to the
// caller of the drill.
AfterDrill judge_two_player_answer(Game& g, int player, std::string_view answer) {
    if (same_answer(answer, current_verse(g).first_word)) return award_correct(g, player);
    return penalise_incorrect(g, player);
}

AfterDrill award_correct(Game& g, int player) {
    Screen& s = g.con.screen;
    g.con.timer.hold();
    set_colors(s, colour::light_grey, colour::black);
    print_at(s, 16, 8, colour::light_grey, colour::black, blanks(32));
    print_at(s, 17, 7, colour::light_grey, colour::black, blanks(33));
    print_at(s, 19, 6, colour::light_grey, colour::black, blanks(34));
    print_at(s, 16, 18, colour::blink + colour::red, colour::black, "CORRECT");
    print_at(s, 18, 11, colour::light_grey, colour::black, "YOU SCORED     POINTS");
    // Makes up for the tick's lowering after display: with 64 last shown, points is 63 and the
    // player scores 64.
    const float scored = g.duel.points + 1;
    number_at(s, 18, 21, colour::light_cyan, colour::black, scored);
    // Counted before change_score, which reports the status, so that the report finds both the new
    // count and the new score.
    g.duel.right[static_cast<std::size_t>(player - 1)] += 1;
    change_score(g, player, scored);
    return end_of_drill(g);
}

// The loss is a flat 50, however many points were left when the answer came.
AfterDrill penalise_incorrect(Game& g, int player) {
    Screen& s = g.con.screen;
    g.con.timer.hold();
    set_colors(s, colour::light_grey, colour::black);
    clear_answer_lines(s);
    print_at(s, 16, 12, colour::light_grey, colour::black, "CORRECT ANSWER IS        ");
    print_at(s, 16, 30, colour::brown, colour::black, cp437_upper(current_verse(g).first_word));
    show_loss(s);
    change_score(g, player, -50);
    return end_of_drill(g);
}

// Claiming the verse and then running out of time costs the same 50 as a wrong answer. The correct
// word is not shown here.
AfterDrill penalise_timeout(Game& g, int player) {
    Screen& s = g.con.screen;
    g.con.timer.hold();
    set_colors(s, colour::light_grey, colour::black);
    clear_answer_lines(s);
    print_at(s, 16, 17, colour::light_grey, colour::black, "TIME IS UP");
    show_loss(s);
    change_score(g, player, -50);
    set_colors(s, colour::light_grey, colour::black);
    return end_of_drill(g);
}

}  // namespace quarn
