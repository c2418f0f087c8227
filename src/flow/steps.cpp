#include "flow/steps.hpp"

#include <optional>

#include "base/program_end.hpp"
#include "data/fatal_error.hpp"
#include "data/supplied_files.hpp"
#include "drill/live_drill.hpp"
#include "drill/one_player_game.hpp"
#include "duel/two_player.hpp"
#include "game/classroom.hpp"
#include "scores/high_score_steps.hpp"

namespace quarn {

namespace {

// Where the failure happened, then a key to leave, at the cursor and in the colours of the
// moment, as the console shows it.
void show_fatal_report(Console& c, const std::string& line) {
    Screen& s = c.screen;
    line_end(s);
    print_text(s, line);
    line_end(s);
    line_end(s);
    print_text(s, "Hit any key to return to system");
    while (poll_key(c)) {
    }
    wait_any_key(c);
    line_end(s);
    present(c);
}

// A data file missing from the playing folder: say where the supplied copies are, on standard
// error, where the player can still read it after the program has ended.
std::string with_supplied_hint(const FatalError& e, const std::string& line) {
    if (e.message != message_of(FileError::file_not_found)) return line;
    const std::optional<std::filesystem::path> supplied = supplied_data_folder();
    if (!supplied) return line;
    return line + " (the supplied data files are in " + supplied->string() + ")";
}

// The screen a step shows, for the classroom's reports. The game modes report their own, as
// they change with each drill and score.
std::optional<std::string_view> screen_of(Step step) {
    switch (step) {
        case Step::title:
            return status_screens::title;
        case Step::load_and_instruct:
            return status_screens::instructions;
        case Step::start_new_game:
            return status_screens::players;
        case Step::check_high_score:
            return status_screens::high_score;
        case Step::ask_play_again:
            return status_screens::play_again;
        case Step::exit_sequence:
            return status_screens::leaving;
        case Step::one_player_game:
        case Step::live_drill:
        case Step::two_player_setup:
        case Step::end:
            break;
    }
    return std::nullopt;
}

// What changes for the player beside the screen as a step begins.
void begin_step(Game& g, Step step) {
    if (step == Step::start_new_game) {
        g.players = 0;  // chosen anew
        if (g.noted) g.con.platform.note("");
        g.noted = false;
    }
    if (const std::optional<std::string_view> screen = screen_of(step)) report_status(g, *screen);
}

}  // namespace

Step run_step(Game& g, Step step) {
    switch (step) {
        case Step::title:
            return title_screen(g);
        case Step::load_and_instruct:
            return load_and_instruct(g);
        case Step::start_new_game:
            return start_new_game(g);
        case Step::one_player_game:
            return play_one_player_game(g);
        case Step::live_drill:
            return play_live_drill(g);
        case Step::two_player_setup:
            return two_player_setup(g);
        case Step::check_high_score:
            return check_high_score(g);
        case Step::ask_play_again:
            return ask_play_again(g);
        case Step::exit_sequence:
            return exit_sequence(g);
        case Step::end:
            break;
    }
    return Step::end;
}

int run_game(Game& g, Step first) {
    try {
        for (Step step = first; step != Step::end;) {
            begin_step(g, step);
            step = run_step(g, step);
        }
    } catch (const FatalError& e) {
        const std::string line = report_line(e, g.folder);
        show_fatal_report(g.con, line);
        // The terminal is restored on the way out and the line repeated on standard error,
        // where it stays readable.
        throw ProgramEnd{1, with_supplied_hint(e, line)};
    }
    return 0;
}

}  // namespace quarn
