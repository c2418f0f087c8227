// The real terminal: the screen model drawn on it, keys from its type-ahead, and the terminal
// given back as it was found on every way out. Curses (ncursesw) sets the terminal up and
// gives it back; the keys are read as bytes and decoded here, through terminfo's key strings.
#include "console/terminal/terminal_platform.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "console/cp437.hpp"
#include "console/session.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/terminal_keys.hpp"

namespace quarn {
namespace {

constexpr int min_rows = 24;  // row 25 is never printed on, so 24 rows show the whole game
// The notice on one line where it fits, else on two, so that it stays whole from 20 columns.
constexpr std::string_view notice_start = "Terminal too small:";
constexpr std::string_view notice_end = "needs 40 x 24";

// Set by the signal handlers, acted on by the main flow.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t suspend_asked = 0;
int wake_fd = -1;  // write end of the self-pipe that wakes the wait

extern "C" void on_signal(int sig) {
    const int saved_errno = errno;
    switch (sig) {
        case SIGWINCH:
            resized = 1;
            break;
        case SIGCONT:
            continued = 1;
            break;
        case SIGTSTP:
            suspend_asked = 1;
            break;
        default:
            note_stop_signal(sig);
    }
    if (wake_fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wake_fd, &byte, 1);
    }
    errno = saved_errno;
}

constexpr std::array<int, 7> handled_signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                SIGTSTP, SIGCONT, SIGWINCH};

// The signal handlers and the self-pipe, for the time the terminal is ours. Installed before
// curses starts, so curses leaves these signals to us.
struct SignalGuard {
    std::array<struct sigaction, handled_signals.size()> old{};
    int pipe_fds[2] = {-1, -1};

    SignalGuard() {
        clear_stop_signal();
        resized = 0;
        continued = 0;
        suspend_asked = 0;
        if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        wake_fd = pipe_fds[1];
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < handled_signals.size(); ++i) {
            // A signal that ends the program interrupts whatever call it meets (a lock wait,
            // say) instead of letting it go on.
            const int sig = handled_signals[i];
            const bool ends = sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH;
            sa.sa_flags = ends ? 0 : SA_RESTART;
            sigaction(sig, &sa, &old[i]);
        }
    }
    ~SignalGuard() {
        for (std::size_t i = 0; i < handled_signals.size(); ++i)
            sigaction(handled_signals[i], &old[i], nullptr);
        wake_fd = -1;
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    void drain() const {
        char buf[64];
        while (read(pipe_fds[0], buf, sizeof buf) > 0) {
        }
    }
};

bool is_string_cap(const char* s) {
    return s != nullptr && s != reinterpret_cast<char*>(-1);
}

void write_all(const std::string& bytes) {
    const char* s = bytes.data();
    for (std::size_t left = bytes.size(); left > 0;) {
        const ssize_t n = write(STDOUT_FILENO, s, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A terminfo string without its $<..> delays, which no terminal of today needs.
std::string without_padding(const char* s) {
    std::string out;
    if (!is_string_cap(s)) return out;
    for (; *s != '\0'; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = std::strchr(s, '>');
            if (end != nullptr) {
                s = end;
                continue;
            }
        }
        out += *s;
    }
    return out;
}

std::string cap(const char* name) {
    return without_padding(tigetstr(name));
}

// A parameterised terminfo string filled in; empty where the entry cannot be used.
std::string with_params(const std::string& cap, int a, int b = 0) {
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr ? std::string(s) : std::string();
}

void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

enum class ColorMode { sixteen, eight_bold, none };

// ANSI colour of a PC colour 0-7 (the PC counts blue before red).
constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};

// How one attribute byte shows on this terminal.
struct Style {
    int fg = -1;  // terminal colour numbers; -1 where the terminal has no colours
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool hidden = false;  // foreground equals background: the glyph would not show
    bool same_modes(const Style& o) const {
        return bold == o.bold && blink == o.blink && underline == o.underline &&
               reverse == o.reverse;
    }
};

Style style_of(ColorMode mode, bool can_blink, std::uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Style st;
    switch (mode) {
        case ColorMode::sixteen:
            st.fg = ansi_of[fg & 7] + (fg >= 8 ? 8 : 0);
            st.bg = ansi_of[bg];
            break;
        case ColorMode::eight_bold:  // bright colours are the bold ones
            st.fg = ansi_of[fg & 7];
            st.bg = ansi_of[bg];
            st.bold = fg >= 8;
            break;
        case ColorMode::none:
            // Light on dark stays normal; anything on a coloured background is reversed.
            st.reverse = bg != 0;
            st.bold = fg >= 8;
            st.hidden = fg == bg;
            break;
    }
    // Where the terminal cannot blink, a steady underline marks the blinking colours.
    if (attr & 0x80) (can_blink ? st.blink : st.underline) = true;
    return st;
}

// The terminfo strings the drawing uses, looked up once.
struct Caps {
    std::string cup, sgr0, op, setaf, setab, bold, blink, underline, reverse;
    std::string shape, reset_shape;    // Ss, Se: the cursor's shape
    std::string bell;                  // the audible bell, or a flash where there is none
    bool lower_right_scrolls = false;  // writing the last cell of the last row scrolls
    bool can_hide_cursor = false;
};

std::vector<std::string> notice_lines(int cols) {
    const std::string whole = std::string(notice_start) + " " + std::string(notice_end);
    if (cols >= static_cast<int>(whole.size())) return {whole};
    return {std::string(notice_start), std::string(notice_end)};
}

// The character each byte stands for in a single-byte locale; a byte the locale leaves
// undefined (the C locale's upper half) is taken as ISO 8859-1 has it.
Charset locale_charset() {
    Charset c = latin1_charset();
    for (int b = 0; b < 256; ++b) {
        const wint_t w = std::btowc(b);
        if (w != WEOF) c.byte_chars[static_cast<std::size_t>(b)] = static_cast<char32_t>(w);
    }
    return c;
}

// Curses sets the terminal up and gives it back. The drawing writes the terminfo strings
// itself, so that a present sends only the changed cells and no more: curses would end every
// update by resetting the colours. The keys are read as bytes, so that the Esc delay and what
// follows an Esc are ours to decide.
class TerminalPlatform final : public Platform {
  public:
    explicit TerminalPlatform(const SignalGuard& signals) : signals_(signals) {}
    ~TerminalPlatform() override { close(); }
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Starts curses; false with a message when the terminal cannot be used.
    bool open(bool utf8, std::string& error);
    // Gives the terminal back: cursor shape, cursor, modes, and the screen it showed before.
    void close();

    void present(const Screen& screen) override;
    std::optional<Key> read_key() override;
    void wait(std::optional<Instant> deadline) override;
    void beep() override;
    Instant now() override { return std::chrono::steady_clock::now() - start_; }

  private:
    void service_events();
    void pump_keys();
    void take(const std::vector<Key>& keys);
    void suspend(bool whole_group);
    void leave_screen();
    void redraw_all();
    void move_to(int y, int x);
    void set_pen(std::uint8_t attr);
    void default_pen();
    void put_cell(int r, int c, Cell cell);
    void show_cursor(const Screen& screen);
    void set_cursor_shape(CursorShape shape);
    void flush();

    const SignalGuard& signals_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    SCREEN* term_ = nullptr;
    std::optional<KeyDecoder> decoder_;
    std::deque<Key> typeahead_;
    Caps caps_;
    std::array<std::string, 256> glyphs_;  // the bytes that show each code
    std::array<Style, 256> styles_{};
    std::string out_;  // bytes for the terminal, written at once
    int pen_ = -1;     // the attribute the terminal draws with now; -1 when unknown
    int at_y_ = -1;    // where the terminal's cursor is; -1 when unknown
    int at_x_ = -1;
    CursorShape shape_set_ = CursorShape::hidden;  // hidden: the terminal's own shape
    Screen shown_;                                 // the model as last presented
    CursorShape cursor_ = CursorShape::hidden;     // as the terminal shows it now
    bool fits_ = false;
    int top_ = 0;  // where the 40 x 25 area starts in the terminal
    int left_ = 0;
};

bool TerminalPlatform::open(bool utf8, std::string& error) {
    term_ = newterm(nullptr, stdout, stdin);
    if (term_ == nullptr) {
        error = "quarn-drill: cannot use this terminal (is TERM set to a known type?)";
        return false;
    }
    set_term(term_);
    // Raw: Ctrl+C is a key and flow control is off; Ctrl+Z is turned into a suspend by hand.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The keypad's transmit mode, which terminfo's key strings are written for.
    keypad(stdscr, TRUE);
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);

    caps_.cup = cap("cup");
    caps_.sgr0 = cap("sgr0");
    caps_.op = cap("op");
    caps_.setaf = cap("setaf");
    caps_.setab = cap("setab");
    caps_.bold = cap("bold");
    caps_.blink = cap("blink");
    caps_.underline = cap("smul");
    caps_.reverse = cap("rev");
    caps_.bell = is_string_cap(tigetstr("bel")) ? cap("bel") : cap("flash");
    caps_.shape = cap("Ss");
    caps_.reset_shape = cap("Se");
    caps_.lower_right_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    caps_.can_hide_cursor = is_string_cap(tigetstr("civis"));
    if (caps_.cup.empty()) {
        endwin();
        delscreen(term_);
        term_ = nullptr;
        error = "quarn-drill: this terminal cannot place the cursor";
        return false;
    }

    const int colors = tigetnum("colors");
    ColorMode mode = ColorMode::none;
    if (!caps_.setaf.empty() && !caps_.setab.empty()) {
        if (colors >= 16)
            mode = ColorMode::sixteen;
        else if (colors >= 8)
            mode = ColorMode::eight_bold;
    }
    for (int code = 0; code < 256; ++code) {
        styles_[code] = style_of(mode, !caps_.blink.empty(), static_cast<std::uint8_t>(code));
        const char32_t u = cp437_unicode[code];
        if (utf8 && wcwidth(static_cast<wchar_t>(u)) == 1)
            append_utf8(glyphs_[code], u);
        else
            glyphs_[code] = std::string(1, cp437_ascii[code]);
    }
    // The terminal's own key strings first; the common ones cover what its entry lacks.
    std::vector<KeySequence> sequences = terminfo_sequences();
    const std::vector<KeySequence>& common = common_sequences();
    sequences.insert(sequences.end(), common.begin(), common.end());
    decoder_.emplace(sequences, utf8 ? Charset{} : locale_charset());
    redraw_all();
    return true;
}

// Our own settings off before curses gives the terminal back.
void TerminalPlatform::leave_screen() {
    set_cursor_shape(CursorShape::hidden);
    default_pen();
    flush();
    endwin();
}

void TerminalPlatform::close() {
    if (term_ == nullptr) return;
    leave_screen();
    // Without an alternate screen the earlier contents are lost; at least take the game's
    // screen away, as a change of screen mode would.
    if (!is_string_cap(tigetstr("rmcup"))) write_all(cap("clear"));
    delscreen(term_);
    term_ = nullptr;
}

void TerminalPlatform::beep() {
    out_ += caps_.bell;
    flush();
}

void TerminalPlatform::flush() {
    write_all(out_);
    out_.clear();
}

void TerminalPlatform::move_to(int y, int x) {
    if (y == at_y_ && x == at_x_) return;
    out_ += with_params(caps_.cup, y, x);
    at_y_ = y;
    at_x_ = x;
}

// Changes only what differs from the terminal's current attribute where it can.
void TerminalPlatform::set_pen(std::uint8_t attr) {
    if (pen_ == attr) return;
    const Style& st = styles_[attr];
    const bool reset = pen_ < 0 || !styles_[pen_].same_modes(st);
    if (reset) {
        out_ += caps_.sgr0;
        if (st.bold) out_ += caps_.bold;
        if (st.blink) out_ += caps_.blink;
        if (st.underline) out_ += caps_.underline;
        if (st.reverse) out_ += caps_.reverse;
    }
    if (st.fg >= 0 && (reset || styles_[pen_].fg != st.fg)) out_ += with_params(caps_.setaf, st.fg);
    if (st.bg >= 0 && (reset || styles_[pen_].bg != st.bg)) out_ += with_params(caps_.setab, st.bg);
    pen_ = attr;
}

// The terminal's own colours, before anything that erases: a terminal that erases in the
// current background would otherwise fill with whatever colour the game drew last.
void TerminalPlatform::default_pen() {
    out_ += caps_.sgr0;
    out_ += caps_.op;
    pen_ = -1;
}

// One cell at the cursor, which moves on by one.
void TerminalPlatform::put_cell(int r, int c, Cell cell) {
    const int y = top_ + r - 1;
    const int x = left_ + c - 1;
    // Where the last cell of the screen would scroll it, that cell is left alone: it is on
    // row 25, which is never printed on.
    if (caps_.lower_right_scrolls && y == LINES - 1 && x == COLS - 1) return;
    move_to(y, x);
    set_pen(cell.attr);
    out_ += styles_[cell.attr].hidden ? std::string(" ") : glyphs_[cell.code];
    // After the last column the terminal's cursor position is not certain.
    at_x_ = x + 1 < COLS ? x + 1 : -1;
}

// The cursor's shape where the terminal can set it; hidden gives back the terminal's own.
void TerminalPlatform::set_cursor_shape(CursorShape shape) {
    if (shape == shape_set_ || caps_.shape.empty()) return;
    if (shape == CursorShape::hidden)
        out_ += !caps_.reset_shape.empty() ? caps_.reset_shape : with_params(caps_.shape, 0);
    else  // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks
        out_ += with_params(caps_.shape, shape == CursorShape::block ? 1 : 3);
    shape_set_ = shape;
}

// The text cursor: hidden, or shown with its shape at the screen's cursor position. Where the
// terminal cannot hide it, it waits in one quiet place, the game area's bottom-right cell
// (row 25 is never printed on), instead of standing after the last text drawn.
void TerminalPlatform::show_cursor(const Screen& screen) {
    const CursorShape want = fits_ ? screen.cursor : CursorShape::hidden;
    const int rows = std::min(LINES - top_, screen_rows);
    if (want != CursorShape::hidden) {
        move_to(top_ + std::clamp(screen.row, 1, rows) - 1,
                left_ + std::clamp(screen.col, 1, screen_cols) - 1);
        set_cursor_shape(want);
    } else if (!caps_.can_hide_cursor) {
        if (fits_)
            move_to(top_ + rows - 1, left_ + screen_cols - 1);
        else
            move_to(LINES - 1, COLS - 1);
    }
    flush();
    if (want != cursor_) {
        // Without a shape capability, the very visible cursor stands for the block.
        curs_set(want == CursorShape::hidden                         ? 0
                 : caps_.shape.empty() && want == CursorShape::block ? 2
                                                                     : 1);
        cursor_ = want;
    }
}

// The whole terminal drawn again: at the start, after a resize or a suspend.
void TerminalPlatform::redraw_all() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resizeterm(ws.ws_row, ws.ws_col);
    // Curses clears the terminal (and, after a suspend, sets it up again), in its own colours.
    default_pen();
    flush();
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    pen_ = -1;
    at_y_ = at_x_ = -1;
    fits_ = LINES >= min_rows && COLS >= screen_cols;
    if (fits_) {
        top_ = std::max(0, (LINES - screen_rows) / 2);
        left_ = (COLS - screen_cols) / 2;
        const int rows = std::min(LINES - top_, screen_rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= screen_cols; ++c) put_cell(r, c, shown_.at(r, c));
    } else {
        // In the terminal's own colours, as the clear left them.
        const std::vector<std::string> lines = notice_lines(COLS);
        const int first = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int y = first + static_cast<int>(i);
            if (y >= LINES) break;
            int len = std::min(static_cast<int>(lines[i].size()), COLS);
            if (caps_.lower_right_scrolls && y == LINES - 1 && len == COLS) --len;
            move_to(y, (COLS - len) / 2);
            out_.append(lines[i], 0, static_cast<std::size_t>(len));
            at_y_ = at_x_ = -1;
        }
    }
    show_cursor(shown_);
}

// Only the cells that changed since the last present are sent.
void TerminalPlatform::present(const Screen& screen) {
    if (fits_) {
        const int rows = std::min(LINES - top_, screen_rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= screen_cols; ++c)
                if (screen.at(r, c) != shown_.at(r, c)) put_cell(r, c, screen.at(r, c));
    }
    shown_ = screen;
    show_cursor(screen);
}

// Acts on what the signal handlers noted. Runs on the main flow only.
void TerminalPlatform::service_events() {
    signals_.drain();
    end_if_stop_signal();
    if (suspend_asked != 0) suspend(false);
    if (continued != 0) {
        // Whoever had the terminal meanwhile may have changed its modes and contents.
        continued = 0;
        resized = 0;
        reset_prog_mode();
        redraw_all();
    }
    if (resized != 0) {
        resized = 0;
        redraw_all();
    }
}

// Ctrl+Z or SIGTSTP: the terminal restored, the process stopped; on resume, drawn afresh.
// Ctrl+Z stops the whole process group, as the terminal would in its usual mode, so that a
// script that started the game stops with it and the shell gets the terminal back.
void TerminalPlatform::suspend(bool whole_group) {
    suspend_asked = 0;
    leave_screen();
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    if (whole_group)
        kill(0, SIGTSTP);
    else
        raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    signals_.drain();
    continued = 0;
    resized = 0;
    redraw_all();
}

// Decoded keys into the type-ahead, in order.
void TerminalPlatform::take(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        if (key == char_key(26)) {  // Ctrl+Z suspends, as in every terminal program
            suspend(true);
            continue;
        }
        typeahead_.push_back(key);
    }
}

// Moves every byte the terminal has sent through the decoder, and the keys it completes into
// the type-ahead. Standard input stays blocking (its flags are shared with the shell): it is
// read only when poll says there is something.
void TerminalPlatform::pump_keys() {
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[256];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        // The terminal has gone: end as on a hangup rather than wake for ever.
        if (n <= 0) throw ProgramEnd{128 + SIGHUP, ""};
        take(decoder_->feed(std::string_view(bytes, static_cast<std::size_t>(n)), now()));
    }
    take(decoder_->expire(now()));
}

std::optional<Key> TerminalPlatform::read_key() {
    service_events();
    if (typeahead_.empty()) pump_keys();
    if (typeahead_.empty()) return std::nullopt;
    const Key key = typeahead_.front();
    typeahead_.pop_front();
    return key;
}

// Sleeps in poll() until a key, the deadline, or a signal that needs the main flow.
void TerminalPlatform::wait(std::optional<Instant> deadline) {
    service_events();
    if (typeahead_.empty()) pump_keys();
    if (!typeahead_.empty()) return;
    // Bytes that may still be the start of a key are settled once the Esc delay has passed.
    if (const std::optional<Instant> settle = decoder_->deadline())
        deadline = deadline ? std::min(*deadline, *settle) : *settle;
    timespec ts{};
    if (deadline) {
        const Instant left = *deadline - now();
        if (left <= Instant::zero()) return;
        ts.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.pipe_fds[0], POLLIN, 0}};
    const int n = ppoll(fds, 2, deadline ? &ts : nullptr, nullptr);
    if (n < 0 && errno != EINTR)
        throw std::runtime_error(std::string("waiting for keys: ") + std::strerror(errno));
    // The terminal has gone: end as on a hangup rather than wake for ever.
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
        throw ProgramEnd{128 + SIGHUP, ""};
    service_events();
}

// Only the character set matters here; numbers and dates keep the C rules. A UTF-8 locale that
// is named but not installed still means a UTF-8 terminal.
void use_terminal_locale() {
    if (std::setlocale(LC_CTYPE, "") != nullptr) return;
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(var);
        if (name != nullptr && *name != '\0') break;
    }
    if (name == nullptr) return;
    std::string lower(name);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int run_in_terminal(const std::function<int(Platform&)>& game) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("quarn-drill: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    use_terminal_locale();
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    int status = 0;
    std::string message;
    try {
        SignalGuard signals;
        TerminalPlatform platform(signals);
        std::string error;
        if (!platform.open(utf8, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        const SessionEnd end = run_session([&] { return game(platform); });
        status = end.status;
        message = end.message;
        platform.close();
    } catch (const std::exception& e) {
        status = internal_error_status;
        message = std::string("quarn-drill: internal error: ") + e.what();
    }
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return status;
}

}  // namespace quarn
