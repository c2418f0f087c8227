// Print rules of the text screen: fit, wrap, line end with scrolling, tabs and control codes.
#include "console/screen.hpp"

namespace quarn {

namespace {

std::uint8_t current_attr(const Screen& s) {
    return attribute(s.fg, s.bg);
}

void blank_rows(Screen& s, int from, int to) {
    const Cell blank{' ', current_attr(s)};
    for (int r = from; r <= to; ++r)
        for (int c = 1; c <= screen_cols; ++c) s.at(r, c) = blank;
}

// Rows 1-24 move up one; row 24 comes in blank.
void scroll_up(Screen& s) {
    for (int r = 1; r < scroll_bottom; ++r)
        for (int c = 1; c <= screen_cols; ++c) s.at(r, c) = s.at(r + 1, c);
    blank_rows(s, scroll_bottom, scroll_bottom);
}

// A visible character at the cursor, wrapping first from the pending position.
void put_glyph(Screen& s, std::uint8_t code) {
    if (s.col > screen_cols) line_end(s);
    s.at(s.row, s.col) = Cell{code, current_attr(s)};
    ++s.col;
}

bool is_tab_stop(int col) {
    return col == 9 || col == 17 || col == 25 || col == 33 || col == 41;
}

}  // namespace

std::uint8_t attribute(int fg, int bg) {
    int a = (bg % 8) * 16 + (fg % 16);
    if (fg >= 16) a += 128;
    return static_cast<std::uint8_t>(a);
}

void set_text_mode(Screen& s) {
    if (s.text_mode) return;
    s.text_mode = true;
    for (Cell& cell : s.cells) cell = Cell{' ', 0x07};
    s.row = 1;
    s.col = 1;
}

void clear_screen(Screen& s) {
    blank_rows(s, 1, screen_rows);
    s.row = 1;
    s.col = 1;
}

void set_colors(Screen& s, int fg, int bg) {
    s.fg = fg;
    s.bg = bg;
}

void move_cursor(Screen& s, int row, int col) {
    s.row = row;
    s.col = col;
}

// The next row's column 1; at the bottom of the scrolling area (or below it) the rows scroll.
void line_end(Screen& s) {
    s.col = 1;
    if (s.row >= scroll_bottom) {
        scroll_up(s);
        s.row = scroll_bottom;
    } else {
        ++s.row;
    }
}

void put_char(Screen& s, std::uint8_t code) {
    switch (code) {
        case 7:
            ++s.beeps;
            break;
        case 9:
            do put_glyph(s, ' ');
            while (!is_tab_stop(s.col));
            break;
        case 10:
        case 13:
            line_end(s);
            break;
        case 11:
            s.row = 1;
            s.col = 1;
            break;
        case 12:
            blank_rows(s, 1, scroll_bottom);
            s.row = 1;
            s.col = 1;
            break;
        case 28:  // right; past column 40 to the next row, but not off row 24
            if (s.col < screen_cols) {
                ++s.col;
            } else if (s.row < scroll_bottom) {
                ++s.row;
                s.col = 1;
            } else {
                s.col = screen_cols;
            }
            break;
        case 29:  // left; before column 1 to the row above, but not off row 1
            if (s.col > screen_cols) {
                s.col = screen_cols - 1;
            } else if (s.col > 1) {
                --s.col;
            } else if (s.row > 1) {
                --s.row;
                s.col = screen_cols;
            }
            break;
        case 30:
            if (s.row > 1) --s.row;
            break;
        case 31:
            if (s.row < scroll_bottom) ++s.row;
            break;
        default:
            put_glyph(s, code);
            break;
    }
}

// An item that does not fit in what is left of the row starts on the next row,
// unless it already starts at column 1.
void print_text(Screen& s, std::string_view text) {
    if (text.empty()) return;
    const int left = screen_cols - s.col + 1;
    if (static_cast<int>(text.size()) > left && s.col != 1) line_end(s);
    for (char ch : text) put_char(s, static_cast<std::uint8_t>(ch));
}

void print_line(Screen& s, std::string_view text) {
    print_text(s, text);
    line_end(s);
}

void print_number(Screen& s, float value) {
    print_line(s, format_number(value) + " ");
}

void tab_to_column(Screen& s, int n) {
    const int target = ((n - 1) % screen_cols + screen_cols) % screen_cols + 1;
    if (s.col > target) line_end(s);
    while (s.col < target) put_glyph(s, ' ');
}

std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

void print_at(Screen& s, int row, int col, int fg, int bg, std::string_view text) {
    move_cursor(s, row, col);
    set_colors(s, fg, bg);
    print_line(s, text);
}

void number_at(Screen& s, int row, int col, int fg, int bg, float value) {
    move_cursor(s, row, col);
    set_colors(s, fg, bg);
    print_number(s, value);
}

std::string row_text(const Screen& s, int r, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out += static_cast<char>(s.at(r, c).code);
    return out;
}

}  // namespace quarn
