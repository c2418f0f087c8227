// The 25 x 40 colour text screen as a pure model: cells, cursor, colours and every print rule.
// Nothing here does I/O; a Platform shows the model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/letter_case.hpp"
#include "base/number_text.hpp"
#include "console/palette.hpp"

namespace quarn {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 40;
// Rows 1-24 scroll; row 25 never does.
inline constexpr int scroll_bottom = 24;

struct Cell {
    std::uint8_t code = ' ';   // code page 437 character
    std::uint8_t attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { hidden, underline, block };

struct Screen {
    std::array<Cell, screen_rows * screen_cols> cells{};
    int row = 1;             // 1-25
    int col = 1;             // 1-41; 41 is the pending position after column 40 was filled
    int fg = 7;              // 0-31; 16 and above blink
    int bg = 0;              // 0-15; only the value mod 8 shows
    bool text_mode = false;  // the 40 x 25 colour mode is set
    CursorShape cursor = CursorShape::hidden;  // shown only during a line entry
    int beeps = 0;                             // beeps asked for and not yet sounded

    Cell& at(int r, int c) { return cells[index(r, c)]; }
    const Cell& at(int r, int c) const { return cells[index(r, c)]; }
    static std::size_t index(int r, int c) {
        return static_cast<std::size_t>((r - 1) * screen_cols + (c - 1));
    }
};

// Attribute byte of a colour pair.
std::uint8_t attribute(int fg, int bg);

void set_text_mode(Screen& s);
void clear_screen(Screen& s);
void set_colors(Screen& s, int fg, int bg);
void move_cursor(Screen& s, int row, int col);
// One item: the fit rule, then its characters with the control codes acting.
void print_text(Screen& s, std::string_view text);
void print_line(Screen& s, std::string_view text);
void print_number(Screen& s, float value);
void tab_to_column(Screen& s, int n);
void line_end(Screen& s);
// One character with no fit rule (line-entry echo); control codes act as in print_text.
void put_char(Screen& s, std::uint8_t code);
// n blanks: printed over a stretch of a row, they clear it.
std::string blanks(int n);

// The usual drawing step: move_cursor, set_colors, print_line.
void print_at(Screen& s, int row, int col, int fg, int bg, std::string_view text);
// move_cursor, set_colors, print_number.
void number_at(Screen& s, int row, int col, int fg, int bg, float value);

// Row r, columns from..to, as the characters they hold (tests and tools).
std::string row_text(const Screen& s, int r, int from = 1, int to = screen_cols);

}  // namespace quarn
