/*
 * Plays one player's part in a drill that the server directs. next_call hands over one call at a
 * time and play_live_drill acts on its kind: show the waiting screen, play a round, add the
 * standings, or finish. A round borrows the one-player screen, tick and outcomes, and sends its
 * answer back unless a stop call ended it. The score builds up in g.one_player from round to
 * round.
 */
#include "drill/live_drill.hpp"

#include <string>

#include "base/letter_case.hpp"
#include "console/frame.hpp"
#include "drill/answer_entry.hpp"
#include "drill/next_drill_menu.hpp"
#include "drill/one_player_game.hpp"

namespace quarn {

namespace {

// The cast drops the fraction, so 85 prints as "85", where std::to_string on the float itself
// would give "85.000000".
std::string whole(float value) {
    return std::to_string(static_cast<long>(value));
}

// The next call, taken; keys typed meanwhile are dropped, since nothing asks for them.
LiveCall next_call(Game& g) {
    Console& c = g.con;
    for (;;) {
        if (const LiveCall* call = live_call(g)) {
            // Copied before the call is taken, so the result does not depend on what the pointer
            // refers to afterwards.
            LiveCall taken = *call;
            take_live_call(g);
            return taken;
        }
        while (poll_key(c)) {
        }
        present(c);
        c.platform.wait(std::nullopt);
    }
}

void show_waiting(Screen& s, int drill) {
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 8, 10, 14, 29, colour::blue, colour::cyan);
    print_at(s, 10, 15, colour::black, colour::cyan, "LIVE DRILL");
    print_at(s, 12, 13, colour::black, colour::cyan, "NEXT: DRILL #" + std::to_string(drill));
    print_at(s, 17, 9, colour::green, colour::black, "GET YOUR BIBLE READY !");
}

// Where the next-drill menu stands in a game of one's own.
void show_standings(Screen& s, const LiveCall& call) {
    clear_next_drill_menu(s);
    print_at(s, 21, 9, colour::light_grey, colour::black, "YOUR PLACE");
    print_at(s, 21, 21, colour::light_cyan, colour::black,
             std::to_string(call.place) + " OF " + std::to_string(call.players));
    print_at(s, 22, 9, colour::light_grey, colour::black, "YOUR POINTS");
    print_at(s, 22, 21, colour::light_cyan, colour::black, whole(call.total));
    // With no leaders the line is left out, as leaders[0] would not exist. A name cut to 10
    // characters fills columns 21 to 30, so the points start at column 32 of 40 at the latest.
    if (!call.leaders.empty()) {
        print_at(s, 23, 9, colour::light_grey, colour::black, "LEADER");
        print_at(s, 23, 21, colour::light_cyan, colour::black,
                 call.leaders[0].name.substr(0, 10) + " " + whole(call.leaders[0].total));
    }
    set_colors(s, colour::light_grey, colour::black);
}

// One drill: the screen shown and the countdown started at the moment the server gave every
// page; keys typed before it are not counted.
void play_round(Game& g, OnePlayerGame& game, const LiveCall& call, bool on_drill_screen) {
    Console& c = g.con;
    Screen& s = c.screen;
    game.drill = static_cast<float>(call.drill);
    // The verse comes with the call and not from the bank, so it has no id to keep and g.used is
    // left alone.
    game.verse = VerseRecord{0, call.verse.reference, call.verse.first_word};
    present(c);
    const Instant now = c.platform.now();
    // A page that gets here after the starting moment skips the pause and begins at once, still
    // with the full countdown that show_drill sets.
    if (call.starts_at > now) pause(c, call.starts_at - now, KeyInPause::is_dropped);
    while (poll_key(c)) {
    }
    // Every page's countdown from this moment, whatever its timer did before.
    c.timer.disable();
    // After an earlier round the frames still stand, and show_drill blanks the lines that change.
    if (!on_drill_screen) draw_drill_screen(s);
    show_drill(s, game);
    present(c);
    report_status(g, status_screens::live_drill);

    bool stopped = false;
    // Each tick first looks for a stop for this very drill and only then counts down. A call of
    // another kind, or for another drill, is not taken here and stays for next_call.
    const AnswerEnd end = read_answer(c, game.entry, one_player_editor, [&] {
        const LiveCall* next = live_call(g);
        if (next && next->kind == LiveCall::Kind::stop && next->drill == call.drill) {
            take_live_call(g);
            stopped = true;
            c.timer.disable();
            return TickResult::end_wait;
        }
        return one_player_tick(c, game);
    });
    // Holds for both ways the wait can end early: a countdown run out, and a stop, whose answer is
    // not sent.
    LiveAnswer answer{call.drill, LiveOutcome::time_up, 0};
    if (end == AnswerEnd::time_up) {
        show_time_up(c, game);
    } else {
        c.timer.hold();
        if (same_answer(game.entry.answer(), game.verse.first_word)) {
            game.right += 1;
            // The tick lowers the countdown after showing it, so 1 is added back: with 73 on the
            // screen the countdown is 72 and the answer earns 73.
            answer = {call.drill, LiveOutcome::right, game.countdown + 1};
            show_correct(c, game);
        } else {
            answer.outcome = LiveOutcome::wrong;
            show_incorrect(c, game);
        }
    }
    present(c);
    // A drill the teacher ended is over for the server already.
    if (!stopped && g.classroom->answer) g.classroom->answer(answer);
    report_status(g, status_screens::live_drill);
}

Step show_end(Game& g, const LiveCall& call) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    print_at(s, 2, 11, colour::red, colour::light_grey, " LIVE DRILL IS OVER ");
    draw_frame(s, 4, 6, 18, 35, colour::blue, colour::cyan);
    print_at(s, 6, 8, colour::black, colour::cyan, "YOUR SCORE IS       POINTS !");
    number_at(s, 6, 22, colour::brown, colour::cyan, call.total);
    print_at(s, 8, 8, colour::black, colour::cyan,
             "YOUR PLACE IS " + std::to_string(call.place) + " OF " + std::to_string(call.players));
    print_at(s, 11, 8, colour::blue, colour::cyan, "THE FIRST THREE");
    int row = 13;
    for (const LiveRank& r : call.leaders) {
        print_at(s, row, 9, colour::black, colour::cyan, r.name.substr(0, 10));
        number_at(s, row, 25, colour::brown, colour::cyan, r.total);
        ++row;
    }
    print_at(s, 21, 8, colour::brown, colour::black, "PRESS ANY KEY TO CONTINUE");
    set_colors(s, colour::light_grey, colour::black);
    // A live call that arrives instead of a key leads straight into the next live drill.
    if (!key_or_live_call(g)) return Step::live_drill;
    return Step::load_and_instruct;
}

}  // namespace

Step play_live_drill(Game& g) {
    OnePlayerGame& game = g.one_player;
    // The score and the count of right answers start afresh with each live drill.
    game = OnePlayerGame{};
    g.players = 1;
    report_status(g, status_screens::live_drill);
    bool on_drill_screen = false;
    for (;;) {
        const LiveCall call = next_call(g);
        switch (call.kind) {
            case LiveCall::Kind::wait:
                show_waiting(g.con.screen, call.drill);
                // The waiting screen wiped the frames, so the next round has to draw them again.
                on_drill_screen = false;
                break;
            case LiveCall::Kind::drill:
                play_round(g, game, call, on_drill_screen);
                on_drill_screen = true;
                break;
            case LiveCall::Kind::stop:  // for a drill already answered
                break;
            case LiveCall::Kind::standings:
                // Standings belong under a round's result; on the waiting screen they are taken
                // and dropped.
                if (on_drill_screen) show_standings(g.con.screen, call);
                break;
            case LiveCall::Kind::over:
                report_status(g, status_screens::live_drill);
                return show_end(g, call);
        }
    }
}

}  // namespace quarn
