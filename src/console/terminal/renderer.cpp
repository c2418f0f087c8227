#include "console/terminal/renderer.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quarn {
namespace {

constexpr std::string_view notice_start = "Terminal too small:";
constexpr std::string_view notice_end = "needs 40 x 24";

}  // namespace

std::vector<std::string> notice_lines(int cols) {
    const std::string whole = std::string(notice_start) + " " + std::string(notice_end);
    if (cols >= static_cast<int>(whole.size())) return {whole};
    return {std::string(notice_start), std::string(notice_end)};
}

TerminalRenderer::TerminalRenderer(TerminalCaps caps, GlyphTable glyphs)
    : caps_(std::move(caps)), glyphs_(std::move(glyphs)) {
    const ColourMode mode =
        colour_mode(caps_.colours, !caps_.setaf.empty() && !caps_.setab.empty());
    for (std::size_t attr = 0; attr < 256; ++attr)
        pens_[attr] = pen_for(mode, !caps_.blink.empty(), static_cast<std::uint8_t>(attr));
}

void TerminalRenderer::move_to(std::string& out, int y, int x) {
    if (y == at_y_ && x == at_x_) return;
    out += fill_cap(caps_.cup, y, x);
    at_y_ = y;
    at_x_ = x;
}

// Changes only what differs from the terminal's current pen where it can.
void TerminalRenderer::set_pen(std::string& out, std::uint8_t attr) {
    if (pen_ == attr) return;
    const Pen& pen = pens_[attr];
    const bool reset = pen_ < 0 || !same_modes(pens_[static_cast<std::size_t>(pen_)], pen);
    if (reset) {
        out += caps_.sgr0;
        if (pen.bold) out += caps_.bold;
        if (pen.blink) out += caps_.blink;
        if (pen.underline) out += caps_.underline;
        if (pen.reverse) out += caps_.reverse;
    }
    if (pen.fg >= 0 && (reset || pens_[static_cast<std::size_t>(pen_)].fg != pen.fg))
        out += fill_cap(caps_.setaf, pen.fg);
    if (pen.bg >= 0 && (reset || pens_[static_cast<std::size_t>(pen_)].bg != pen.bg))
        out += fill_cap(caps_.setab, pen.bg);
    pen_ = attr;
}

std::string TerminalRenderer::default_pen() {
    pen_ = -1;
    return caps_.sgr0 + caps_.op;
}

// The rows of the game area the terminal has room for (24 or 25).
int TerminalRenderer::visible_rows() const {
    return std::min(size_.rows - top_, screen_rows);
}

// One cell at the cursor, which moves on by one.
void TerminalRenderer::put_cell(std::string& out, int r, int c, Cell cell) {
    const int y = top_ + r - 1;
    const int x = left_ + c - 1;
    // Where the last cell of the screen would scroll it, that cell is left alone: it is on
    // row 25, which is never printed on.
    if (caps_.lower_right_scrolls && y == size_.rows - 1 && x == size_.cols - 1) return;
    move_to(out, y, x);
    set_pen(out, cell.attr);
    out += pens_[cell.attr].hidden ? std::string(" ") : glyphs_[cell.code];
    // After the last column the terminal's cursor position is not certain.
    at_x_ = x + 1 < size_.cols ? x + 1 : -1;
}

// The cursor's shape where the terminal can set it; hidden gives back the terminal's own.
void TerminalRenderer::set_cursor_shape(std::string& out, CursorShape shape) {
    if (shape == shape_set_ || caps_.shape.empty()) return;
    if (shape == CursorShape::hidden)
        out += !caps_.reset_shape.empty() ? caps_.reset_shape : fill_cap(caps_.shape, 0);
    else  // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks
        out += fill_cap(caps_.shape, shape == CursorShape::block ? 1 : 3);
    shape_set_ = shape;
}

// The text cursor at the screen's cursor position with its shape. Where the terminal cannot
// hide it, it waits in one quiet place, the game area's bottom-right cell (row 25 is never
// printed on), instead of standing after the last text drawn.
void TerminalRenderer::place_cursor(std::string& out) {
    const CursorShape want = cursor();
    if (want != CursorShape::hidden) {
        move_to(out, top_ + std::clamp(shown_.row, 1, visible_rows()) - 1,
                left_ + std::clamp(shown_.col, 1, screen_cols) - 1);
        set_cursor_shape(out, want);
    } else if (!caps_.can_hide_cursor) {
        if (fits_)
            move_to(out, top_ + visible_rows() - 1, left_ + screen_cols - 1);
        else
            move_to(out, size_.rows - 1, size_.cols - 1);
    }
}

// In the terminal's own colours, as the clear left them.
void TerminalRenderer::draw_notice(std::string& out) {
    const std::vector<std::string> lines = notice_lines(size_.cols);
    const int first = std::max(0, (size_.rows - static_cast<int>(lines.size())) / 2);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = first + static_cast<int>(i);
        if (y >= size_.rows) break;
        int len = std::min(static_cast<int>(lines[i].size()), size_.cols);
        if (caps_.lower_right_scrolls && y == size_.rows - 1 && len == size_.cols) --len;
        move_to(out, y, (size_.cols - len) / 2);
        out.append(lines[i], 0, static_cast<std::size_t>(len));
        at_y_ = at_x_ = -1;
    }
}

std::string TerminalRenderer::redraw(const Screen& screen, TermSize size) {
    std::string out;
    size_ = size;
    shown_ = screen;
    pen_ = -1;
    at_y_ = at_x_ = -1;
    fits_ = size.rows >= min_terminal_rows && size.cols >= screen_cols;
    if (fits_) {
        top_ = std::max(0, (size.rows - screen_rows) / 2);
        left_ = (size.cols - screen_cols) / 2;
        for (int r = 1; r <= visible_rows(); ++r)
            for (int c = 1; c <= screen_cols; ++c) put_cell(out, r, c, screen.at(r, c));
    } else {
        draw_notice(out);
    }
    place_cursor(out);
    return out;
}

std::string TerminalRenderer::present(const Screen& screen) {
    std::string out;
    if (fits_) {
        for (int r = 1; r <= visible_rows(); ++r)
            for (int c = 1; c <= screen_cols; ++c)
                if (screen.at(r, c) != shown_.at(r, c)) put_cell(out, r, c, screen.at(r, c));
    }
    shown_ = screen;
    place_cursor(out);
    return out;
}

std::string TerminalRenderer::leave() {
    std::string out;
    set_cursor_shape(out, CursorShape::hidden);
    return out + default_pen();
}

}  // namespace quarn
