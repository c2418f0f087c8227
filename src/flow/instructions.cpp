// The second half of start-up: the data files every game needs, then the instructions page.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame.hpp"
#include "data/file_bytes.hpp"
#include "data/file_names.hpp"
#include "data/file_replace.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "data/run_counter.hpp"
#include "data/verse_bank.hpp"
#include "flow/steps.hpp"

namespace quarn {

namespace {

struct Line {
    int row;
    const char* text;
};

// Some lines end in a blank and two hold a double blank: they stand as written. Rows 16 and 17
// name the bank's translation (translation_rows).
constexpr Line instructions[] = {
    {2, "BIBLE QUARN DRILL is based on the "},   {3, "Sunday School activity that tests "},
    {4, "your ability to find verses in the"},   {5, "Bible as fast as you can!"},
    {7, "BIBLE QUARN DRILL can be played by"},   {8, "1 or 2 players.  Points are awarded"},
    {9, "for how fast you use your Bible to"},   {10, "find selected verses. Once you find"},
    {11, "the verse, enter in the first word "}, {12, "to receive points!"},
    {14, "This game is easy to play. You will"}, {15, "need your Bible.  Verses and words"},
    {19, "BIBLE QUARN DRILL is a fun way to"},   {20, "learn more about the Bible!"},
};

// The longest row of the page, from column 5 to the frame.
constexpr std::size_t row_width = 35;

// Words laid out in rows of at most row_width, each row as full as it can be.
std::vector<std::string> fill_rows(const std::vector<std::string>& words) {
    std::vector<std::string> rows;
    for (const std::string& w : words) {
        if (!rows.empty() && rows.back().size() + 1 + w.size() <= row_width)
            rows.back() += " " + w;
        else
            rows.push_back(w);
    }
    return rows;
}

// "... Verses and words / used are from the <name> / Bible." wrapped as the page has always
// wrapped it for the New International Version; a short name leaves row 17 empty. A name too long
// for the two rows loses words from its end; a first word too long for a row alone keeps what fits
// before "Bible.". A name that holds the word Bible is not followed by another.
std::array<std::string, 2> translation_rows(std::string_view name) {
    std::vector<std::string> name_words;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t end = std::min(name.find(' ', at), name.size());
        if (end > at) name_words.emplace_back(name.substr(at, end - at));
        at = end + 1;
    }
    const std::string last = "Bible.";
    if (!name_words.empty())
        name_words[0].resize(std::min(name_words[0].size(), row_width - 1 - last.size()));
    for (std::size_t n = name_words.size();; --n) {
        std::vector<std::string> words = {"used", "are", "from", "the"};
        words.insert(words.end(), name_words.begin(),
                     name_words.begin() + static_cast<std::ptrdiff_t>(n));
        // A name that says Bible itself ("World English Bible") ends the sentence.
        if (std::find(words.begin() + 4, words.end(), "Bible") != words.end())
            words.back() += ".";
        else
            words.push_back(last);
        const std::vector<std::string> rows = fill_rows(words);
        const bool fits = rows.size() <= 2 &&
                          std::all_of(rows.begin(), rows.end(),
                                      [](const std::string& r) { return r.size() <= row_width; });
        if (fits || n == 0) return {rows[0], rows.size() > 1 ? rows[1] : ""};
    }
}

// What would keep this run from saving: the report of the first write that would fail, looked
// for without writing anything.
std::optional<FatalError> saving_blocker(const Game& g) {
    const auto appended = [&](std::string_view name, bool in_place,
                              std::size_t limit = data_file_limit) {
        const std::filesystem::path file = data_file(g.folder, name);
        return write_blocker(file, "appending to " + file.filename().string(), in_place, limit);
    };
    // The run counter is appended to in place; the list, rewritten after its append, is not.
    std::optional<FatalError> why = appended("QDNUM.DAT", true);
    if (!why) why = appended(high_score_file_alt, false, high_score_file_limit);
    if (!why && g.classroom) why = appended(results_file, true);
    return why;
}

// Said before the first drill rather than after the last: the reason, and the choice of playing
// on without saving anything (P) or leaving (Esc). False to leave.
bool play_without_saving(Game& g, const FatalError& why) {
    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    print_at(s, 2, 1, colour::yellow, colour::black, "NOTHING CAN BE SAVED IN THIS FOLDER:");
    // The line wraps at the screen's edge; a very long folder name is cut before the choices.
    constexpr std::size_t most = 14 * screen_cols;
    std::string line = report_line(why, g.folder);
    if (line.size() > most) line = line.substr(0, most - 3) + "...";
    print_at(s, 4, 1, colour::light_grey, colour::black, line);
    print_at(s, 20, 1, colour::green, colour::black, "P = PLAY WITHOUT SAVING");
    print_at(s, 21, 1, colour::green, colour::black, "ESC = LEAVE");
    for (;;) {
        const Key key = to_upper(wait_any_key(g.con));
        if (key == char_key('P')) return true;
        if (key == keys::esc) return false;
    }
}

}  // namespace

Step load_and_instruct(Game& g) {
    g.run_counter = load_run_counter(g.folder);
    g.bank = load_verse_bank(g.folder);
    if (const std::optional<FatalError> why = saving_blocker(g)) {
        g.saving = false;
        if (!play_without_saving(g, *why)) return Step::exit_sequence;
    }

    Screen& s = g.con.screen;
    set_colors(s, colour::light_grey, colour::black);
    clear_screen(s);
    draw_frame(s, 1, 3, 21, 38, colour::blue, colour::cyan);
    move_cursor(s, 2, 5);
    set_colors(s, colour::black, colour::cyan);
    for (const Line& line : instructions)
        print_at(s, line.row, 5, colour::black, colour::cyan, line.text);
    const std::array<std::string, 2> rows = translation_rows(g.bank.translation);
    print_at(s, 16, 5, colour::black, colour::cyan, rows[0]);
    if (!rows[1].empty()) print_at(s, 17, 5, colour::black, colour::cyan, rows[1]);
    print_at(s, 23, 9, colour::light_grey, colour::blue, " PRESS ANY KEY TO CONTINUE ");

    const std::optional<Key> key = key_or_live_call(g);
    if (!key) return Step::live_drill;
    if (to_upper(*key) == keys::esc) return Step::exit_sequence;
    return Step::start_new_game;
}

}  // namespace quarn
