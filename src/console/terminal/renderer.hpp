// The screen model turned into the bytes a terminal is sent: the 40 x 25 area centred in the
// terminal, or a notice where the terminal is too small; only the changed cells after that;
// the pen and cursor changed only where they differ. Pure: no I/O, no curses.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/screen.hpp"
#include "console/terminal/colour_mapping.hpp"
#include "console/terminal/glyphs.hpp"
#include "console/terminal/terminfo.hpp"

namespace quarn {

struct TermSize {
    int rows = 0;
    int cols = 0;
};

// Row 25 is never printed on, so 24 rows show the whole game.
inline constexpr int min_terminal_rows = 24;

// The notice's lines for a terminal this wide: one where it fits, else two, so that it stays
// whole from 20 columns.
std::vector<std::string> notice_lines(int cols);

// What the terminal shows is known from the bytes this sends it, so each call sends only what
// changes. Whoever writes other bytes to the terminal (curses clearing it) calls redraw next.
class TerminalRenderer {
  public:
    TerminalRenderer(TerminalCaps caps, GlyphTable glyphs);

    // Everything a cleared terminal of this size shows: the screen, or the notice.
    std::string redraw(const Screen& screen, TermSize size);
    // The same for the screen last drawn (after a resize, a suspend, at the start).
    std::string redraw(TermSize size) { return redraw(shown_, size); }
    // The cells that differ from the screen last drawn, then the cursor.
    std::string present(const Screen& screen);
    // The terminal's own colours, before anything that erases: a terminal that erases in the
    // current background would otherwise fill with whatever colour the game drew last.
    std::string default_pen();
    // The terminal's own cursor shape and colours, before it is given back.
    std::string leave();

    // Whether the game area fits the terminal (at the last redraw).
    bool fits() const { return fits_; }
    // The text cursor the terminal should show now (its visibility is set through curses).
    CursorShape cursor() const { return fits_ ? shown_.cursor : CursorShape::hidden; }

  private:
    void move_to(std::string& out, int y, int x);
    void set_pen(std::string& out, std::uint8_t attr);
    void put_cell(std::string& out, int r, int c, Cell cell);
    void set_cursor_shape(std::string& out, CursorShape shape);
    void place_cursor(std::string& out);
    void draw_notice(std::string& out);
    int visible_rows() const;

    TerminalCaps caps_;
    GlyphTable glyphs_;
    std::array<Pen, 256> pens_{};
    TermSize size_;
    Screen shown_;  // the model as last drawn
    bool fits_ = false;
    int top_ = 0;  // where the 40 x 25 area starts in the terminal
    int left_ = 0;
    int pen_ = -1;   // the attribute the terminal draws with now; -1 when unknown
    int at_y_ = -1;  // where the terminal's cursor is; -1 when unknown
    int at_x_ = -1;
    CursorShape shape_set_ = CursorShape::hidden;  // hidden: the terminal's own shape
};

}  // namespace quarn
