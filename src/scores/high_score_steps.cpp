#include "scores/high_score_steps.hpp"

#include <algorithm>
#include <string>

#include "base/number_text.hpp"
#include "console/line_entry.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"
#include "game/game.hpp"
#include "game/game_result.hpp"

namespace quarn {

namespace {

// The list shows a date from column 20 up to the score at column 32: a longer one would push
// its score onto the next row and every later entry down, so no more is taken.
constexpr std::size_t date_width = 12;
constexpr int positions_shown = 10;

// The entry as the reload reads it back: the file keeps a quote as an apostrophe and cannot
// hold a NUL or a Ctrl+Z.
HighScoreEntry as_read_back(const HighScoreEntry& e) {
    const auto clean = [](std::string text) {
        text = stored_text(text);
        std::erase_if(text, [](char c) { return c == '\0' || c == '\x1a'; });
        return text;
    };
    return {clean(e.name), clean(e.date), e.score};
}

void note_place(Game& g, float added, int place);
Step enter_and_show(Game& g, const HighScoreEntry& added);

// Others may have filled the places between this game's append and its reload: then the
// congratulated player learns, beside the screen, where the score stands.
void tell_where_it_stands(Game& g, const HighScoreTable& table, int n,
                          const HighScoreEntry& added) {
    const HighScoreEntry mine = as_read_back(added);
    int place = 0;
    for (int p = 1; p <= n && place == 0; ++p)
        if (table.at(p) == mine) place = p;
    if (place == 0) {
        // Cut away by another game's rewrite: it stands after every record scoring as high,
        // since it was appended after them.
        place = 1;
        for (int p = 1; p <= n; ++p)
            if (table.at(p).score >= added.score) ++place;
    }
    note_place(g, added.score, place);
}

void note_place(Game& g, float added, int place) {
    if (place <= positions_shown) return;
    std::string score = format_number(added);
    if (!score.empty() && score.front() == ' ') score.erase(0, 1);
    g.con.platform.note("Your " + score + " is " + ordinal(place) + "; the list shows " +
                        std::to_string(positions_shown));
    g.noted = true;
}

}  // namespace

std::string ordinal(int n) {
    const int last_two = n % 100;
    const int last = n % 10;
    const char* suffix = "th";
    if (last_two < 11 || last_two > 13) {
        if (last == 1) suffix = "st";
        if (last == 2) suffix = "nd";
        if (last == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

Step check_high_score(Game& g) {
    // Played on at start-up knowing that nothing can be saved: no list is read or written.
    if (!g.saving) return Step::ask_play_again;
    // A missing list is an empty one: the append that follows a qualifying score creates it.
    if (const ClassStore* store = class_store(g))
        store->load_list(g.high_scores);
    else
        load_high_scores_if_any(g.high_scores, g.folder, high_score_file);
    const bool qualified = qualifies(g.high_scores, g.candidate.score);
    Step next = Step::ask_play_again;
    if (qualified)
        next = g.candidate.two_player ? enter_two_player_high_score(g)
                                      : enter_one_player_high_score(g);
    // Once the list is shown: a player who leaves during the name entry leaves no result. A
    // score that others pushed off the places shown meanwhile did not enter the list.
    record_result(g, qualified && !g.noted);
    return next;
}

Step enter_one_player_high_score(Game& g) {
    Screen& s = g.con.screen;
    print_at(s, 16, 15, colour::green, colour::black, "CONGRATULATIONS");
    print_at(s, 18, 8, colour::brown, colour::black, "YOU MADE THE HIGH SCORE LIST !");
    move_cursor(s, 20, 10);
    set_colors(s, colour::cyan, colour::black);
    const std::string name = input_text(g.con, "NAME: ");
    move_cursor(s, 21, 10);
    const std::string date = input_text(g.con, "Date(01-01-93): ", date_width);
    return enter_and_show(g, {name, date, g.candidate.score});
}

Step enter_two_player_high_score(Game& g) {
    Screen& s = g.con.screen;
    const std::string name = display_name(g.candidate.name);
    print_at(s, 16, 10, colour::green, colour::black, "CONGRATULATIONS");
    print_at(s, 16, 26, colour::cyan, colour::black, name);
    print_at(s, 18, 7, colour::brown, colour::black, "YOU MADE THE HIGH SCORE LIST !");
    move_cursor(s, 20, 10);
    set_colors(s, colour::green, colour::black);
    const std::string date = input_text(g.con, "Date(01-01-93): ", date_width);
    return enter_and_show(g, {name, date, g.candidate.score});
}

namespace {

// The places shown, as the list stands in `table`.
void draw_list(Game& g, const HighScoreTable& table) {
    Screen& s = g.con.screen;
    print_at(s, 5, 16, colour::magenta, colour::black, "HIGH SCORES");
    print_at(s, 7, 8, colour::brown, colour::black, "NAME");
    print_at(s, 7, 22, colour::red, colour::black, "DATE");
    print_at(s, 7, 32, colour::green, colour::black, "SCORE");
    move_cursor(s, 9, 1);
    set_colors(s, colour::cyan, colour::black);
    for (int p = 1; p <= positions_shown; ++p) {
        const HighScoreEntry& e = table.at(p);
        tab_to_column(s, 5);
        print_text(s, to_upper(e.name));
        tab_to_column(s, 20);
        print_text(s, e.date);
        tab_to_column(s, 32);
        print_number(s, e.score);
    }
}

// The entry added where the game keeps its list, then the list shown.
Step enter_and_show(Game& g, const HighScoreEntry& added) {
    const ClassStore* store = class_store(g);
    if (!store) append_high_score(g.folder, added.name, added.date, added.score, &g.cancel);
    clear_screen(g.con.screen);
    set_colors(g.con.screen, colour::light_grey, colour::black);
    if (!store) return show_high_score_list(g, &added);
    // The store enters it, with the list's rules, among every server's entries.
    int n = 0;
    const int place = store->enter(added, g.high_scores, n);
    note_place(g, added.score, place);
    draw_list(g, g.high_scores);
    return Step::ask_play_again;
}

}  // namespace

Step show_high_score_list(Game& g, const HighScoreEntry* added) {
    HighScoreTable& table = g.high_scores;
    // From the reload to the rewrite the list is this game's alone, so a score another game
    // appends meanwhile is not dropped by a rewrite from an older reading. Nothing here waits
    // for a key.
    const std::filesystem::path file = data_file(g.folder, high_score_file_alt);
    const FileLock lock(file, "reading " + file.filename().string(), lock_wait, &g.cancel);
    const int n = load_high_scores(table, g.folder, high_score_file_alt);
    sort_high_scores(table, n);
    if (added) tell_where_it_stands(g, table, n, *added);
    draw_list(g, table);
    rewrite_high_scores(table, g.folder, {&lock, &g.cancel});
    return Step::ask_play_again;
}

}  // namespace quarn
