// The line editor: echo, the editing keys, the break keys, and the one-item read on top of it.
#include "console/line_entry.hpp"

#include <algorithm>
#include <chrono>

#include "base/program_end.hpp"

namespace quarn {

namespace {

using namespace std::chrono_literals;

// Exit status of a run stopped by the break keys, as shells report an interrupt.
constexpr int break_status = 130;
// Lets a held break key go before the report waits for a fresh key.
constexpr Instant break_pause = 500ms;

bool is_word_char(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// The edited line and where it stands on the screen. The echo starts where the prompt ended
// and runs on like printed text; cells are rewritten from the buffer after every edit.
struct LineEditor {
    Screen& s;
    int anchor_row;
    int anchor_col;  // 1-41: 41 when the prompt filled column 40
    std::string buf;
    std::size_t pos = 0;
    std::size_t shown = 0;  // cells the echo covered at the last redraw
    bool insert = false;
    std::size_t longest = max_line;

    int offset(std::size_t i) const { return anchor_col - 1 + static_cast<int>(i); }
    int row_of(std::size_t i) const { return anchor_row + offset(i) / screen_cols; }
    int col_of(std::size_t i) const { return offset(i) % screen_cols + 1; }

    // Screen cursor for edit position p; after a character in column 40 it is the pending
    // position of that row, as after printing.
    void place_cursor(std::size_t p) {
        if (p == 0) {
            s.row = anchor_row;
            s.col = anchor_col;
        } else if (p == buf.size() && offset(p) % screen_cols == 0) {
            s.row = row_of(p - 1);
            s.col = screen_cols + 1;
        } else {
            s.row = row_of(p);
            s.col = col_of(p);
        }
    }

    void redraw() {
        // A line that grows past row 24 scrolls the screen, as printing would.
        while (!buf.empty() && row_of(buf.size() - 1) > scroll_bottom) {
            s.row = scroll_bottom;
            line_end(s);
            --anchor_row;
        }
        const Cell blank{' ', attribute(s.fg, s.bg)};
        for (std::size_t i = 0; i < buf.size() || i < shown; ++i) {
            const int r = row_of(i);
            if (r < 1) continue;
            s.at(r, col_of(i)) =
                i < buf.size() ? Cell{static_cast<std::uint8_t>(buf[i]), blank.attr} : blank;
        }
        shown = buf.size();
        place_cursor(pos);
        s.cursor = insert ? CursorShape::block : CursorShape::underline;
    }

    // A typed character at the position; false when the line is full.
    bool put(char ch) {
        if (!insert && pos < buf.size()) {
            buf[pos++] = ch;
            return true;
        }
        if (buf.size() >= longest) return false;
        buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(pos), ch);
        ++pos;
        return true;
    }

    void erase_at(std::size_t i) {
        if (i < buf.size()) buf.erase(buf.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // The editing keys' actions: false when the key is refused.
    // At the start of the line Backspace takes the character at the position instead.
    bool erase_before() {
        erase_at(pos > 0 ? --pos : 0);
        return true;
    }
    bool erase_here() {
        erase_at(pos);
        return true;
    }
    bool go_left() {
        if (pos > 0) --pos;
        return true;
    }
    // Right at the end of the line adds a blank.
    bool go_right() {
        if (pos == buf.size()) return put(' ');
        ++pos;
        return true;
    }
    bool go_home() {
        pos = 0;
        return true;
    }
    bool go_end() {
        pos = buf.size();
        return true;
    }
    bool go_word_left() {
        pos = previous_word();
        return true;
    }
    bool go_word_right() {
        pos = next_word();
        return true;
    }
    bool switch_insert() {
        insert = !insert;
        return true;
    }
    bool erase_line() {
        buf.clear();
        pos = 0;
        return true;
    }
    bool erase_to_end() {
        buf.erase(pos);
        return true;
    }
    // All the blanks or none: a tab never leaves a partial run at the limit.
    bool tab_blanks() {
        const std::size_t count = 8 - pos % 8;
        const std::size_t growth =
            insert ? count : (pos + count > buf.size() ? pos + count - buf.size() : 0);
        if (buf.size() + growth > longest) return false;
        for (std::size_t i = 0; i < count; ++i) put(' ');
        return true;
    }

    // The start of the previous or next run of letters and digits.
    std::size_t previous_word() const {
        std::size_t i = pos;
        while (i > 0 && !is_word_char(buf[i - 1])) --i;
        while (i > 0 && is_word_char(buf[i - 1])) --i;
        return i;
    }
    std::size_t next_word() const {
        std::size_t i = pos;
        while (i < buf.size() && is_word_char(buf[i])) ++i;
        while (i < buf.size() && !is_word_char(buf[i])) ++i;
        return i;
    }
};

// Throws away every key already typed.
void discard_typed_keys(Console& c) {
    while (poll_key(c)) {
    }
}

// The break report, then the end of the program; no file is written on this way out.
[[noreturn]] void break_program(Console& c, LineEditor& e) {
    Screen& s = c.screen;
    e.place_cursor(e.buf.size());
    s.cursor = CursorShape::hidden;
    print_text(s, "*Break*");
    line_end(s);
    print_text(s, "Hit any key to return to system");
    present(c);
    pause(c, break_pause, KeyInPause::is_dropped);
    discard_typed_keys(c);
    wait_any_key(c);
    line_end(s);
    present(c);
    throw ProgramEnd{break_status, "*Break*"};
}

// One item from the line, as the data reader takes an unquoted or quoted text; no value when
// something is left over after it.
std::optional<std::string> single_item(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string::npos) return line.substr(i + 1);
        std::string item = line.substr(i + 1, close - i - 1);
        std::size_t j = close + 1;
        while (j < line.size() && line[j] == ' ') ++j;
        if (j < line.size()) return std::nullopt;
        return item;
    }
    const std::size_t comma = line.find(',', i);
    if (comma != std::string::npos) return std::nullopt;
    std::string item = line.substr(i);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
}

// The editing keys and what each does to the line.
struct EditingKey {
    Key key;
    bool (LineEditor::*action)();  // false when the key is refused (the beep)
};

constexpr EditingKey editing_keys[] = {
    {keys::backspace, &LineEditor::erase_before}, {keys::del, &LineEditor::erase_here},
    {keys::left, &LineEditor::go_left},           {keys::right, &LineEditor::go_right},
    {keys::home, &LineEditor::go_home},           {keys::end, &LineEditor::go_end},
    {keys::ctrl_left, &LineEditor::go_word_left}, {keys::ctrl_right, &LineEditor::go_word_right},
    {keys::insert, &LineEditor::switch_insert},   {keys::esc, &LineEditor::erase_line},
    {keys::ctrl_end, &LineEditor::erase_to_end},  {keys::tab, &LineEditor::tab_blanks},
};

// A typed character goes into the line, an editing key does its edit; every other control
// and extended key is refused.
bool edit(LineEditor& e, Key key) {
    if (!key.extended && key.code >= 32) return e.put(static_cast<char>(key.code));
    for (const EditingKey& k : editing_keys)
        if (k.key == key) return (e.*k.action)();
    return false;
}

}  // namespace

std::string read_line(Console& c, std::string_view prompt, std::size_t longest) {
    Screen& s = c.screen;
    // The prompt is printed character by character: no fit rule moves it to the next row.
    for (char ch : prompt) put_char(s, static_cast<std::uint8_t>(ch));
    LineEditor e{s, s.row, s.col, {}};
    e.longest = std::min(longest, max_line);
    e.redraw();
    const PasteField takes_a_paste(c);
    for (;;) {
        const Key key = wait_any_key(c);
        if (key == keys::enter) break;
        if (key == keys::ctrl_c || key == keys::ctrl_break) break_program(c, e);
        if (!edit(e, key)) ++s.beeps;
        e.redraw();
    }
    s.cursor = CursorShape::hidden;
    line_end(s);
    return e.buf;
}

std::string input_text(Console& c, std::string_view prompt, std::size_t longest) {
    for (;;) {
        const std::string line = read_line(c, prompt, longest);
        if (std::optional<std::string> item = single_item(line)) return *item;
        line_end(c.screen);
        print_line(c.screen, "Redo from start");
    }
}

}  // namespace quarn
