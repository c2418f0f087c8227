// The real terminal: the screen model drawn with ncursesw, keys from the terminal's type-ahead,
// and the terminal given back as it was found on every way out.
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
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>

#include "console/program_end.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/terminal_keys.hpp"

namespace quarn {
namespace {

constexpr int min_rows = 24;  // row 25 is never printed on, so 24 rows show the whole game
constexpr const char* too_small_notice = "Terminal too small: needs 40 x 24";
constexpr int internal_error_status = 70;

// Set by the signal handlers, acted on by the main flow.
volatile std::sig_atomic_t stop_signal = 0;  // a terminating signal's number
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
            if (stop_signal == 0) stop_signal = sig;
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
        stop_signal = 0;
        resized = 0;
        continued = 0;
        suspend_asked = 0;
        if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
        wake_fd = pipe_fds[1];
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < handled_signals.size(); ++i)
            sigaction(handled_signals[i], &sa, &old[i]);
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

void write_all(const char* s) {
    for (std::size_t left = std::strlen(s); left > 0;) {
        const ssize_t n = write(STDOUT_FILENO, s, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s += n;
        left -= static_cast<std::size_t>(n);
    }
}

enum class ColorMode { sixteen, eight_bold, none };

// Curses colour of a PC colour 0-7 (the PC counts blue before red).
constexpr std::array<short, 8> ansi_of = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                          COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct Style {
    attr_t attrs = A_NORMAL;
    short pair = 0;
    bool hidden = false;  // foreground equals background: the glyph would not show
};

// Colour pair numbers. Sixteen colours: one pair per foreground and background. Eight colours:
// bright foregrounds are bold, and white on black must be pair 0 (the terminal's own colours,
// light grey on black on nearly every terminal) to fit 8 x 8 pairs in 64.
short pair_number(ColorMode mode, int fg, int bg) {
    if (mode == ColorMode::sixteen) return static_cast<short>(1 + bg * 16 + fg);
    return static_cast<short>(ansi_of[bg] * 8 + (7 - ansi_of[fg & 7]));
}

void init_pairs(ColorMode mode) {
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            const short pair = pair_number(mode, fg, bg);
            if (pair == 0) continue;
            if (mode == ColorMode::sixteen)
                init_pair(pair, static_cast<short>(ansi_of[fg & 7] + (fg >= 8 ? 8 : 0)),
                          ansi_of[bg]);
            else if (fg < 8)
                init_pair(pair, ansi_of[fg], ansi_of[bg]);
        }
    }
}

Style style_of(ColorMode mode, bool can_blink, std::uint8_t attr) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Style st;
    switch (mode) {
        case ColorMode::sixteen:
            st.pair = pair_number(mode, fg, bg);
            break;
        case ColorMode::eight_bold:
            st.pair = pair_number(mode, fg, bg);
            if (fg >= 8) st.attrs |= A_BOLD;
            break;
        case ColorMode::none:
            // Light on dark stays normal; anything on a coloured background is reversed.
            if (bg != 0) st.attrs |= A_REVERSE;
            if (fg >= 8) st.attrs |= A_BOLD;
            st.hidden = fg == bg;
            break;
    }
    // Where the terminal cannot blink, a steady underline marks the blinking colours.
    if (attr & 0x80) st.attrs |= can_blink ? A_BLINK : A_UNDERLINE;
    return st;
}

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
    void beep() override { ::beep(); }
    Instant now() override { return std::chrono::steady_clock::now() - start_; }

  private:
    void service_events();
    void pump_keys();
    void suspend(bool whole_group);
    void redraw_all();
    void draw_cell(int r, int c, Cell cell);
    void place_cursor(const Screen& screen, bool force);
    void set_cursor_shape(CursorShape shape);

    const SignalGuard& signals_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    SCREEN* term_ = nullptr;
    KeyDecoder decoder_;
    std::deque<Key> typeahead_;
    std::array<wchar_t, 256> glyphs_{};
    std::array<Style, 256> styles_{};
    const char* shape_cap_ = nullptr;  // terminfo Ss: sets the cursor's shape
    const char* reset_shape_cap_ = nullptr;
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
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    typeahead(-1);  // always finish an update, even with keys waiting
    set_escdelay(25);
    curs_set(0);
    leaveok(stdscr, TRUE);

    ColorMode mode = ColorMode::none;
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS > 128)
            mode = ColorMode::sixteen;
        else if (COLORS >= 8 && COLOR_PAIRS >= 64)
            mode = ColorMode::eight_bold;
        if (mode != ColorMode::none) init_pairs(mode);
    }
    const bool can_blink = is_string_cap(tigetstr("blink"));
    for (int code = 0; code < 256; ++code) {
        styles_[code] = style_of(mode, can_blink, static_cast<std::uint8_t>(code));
        const char32_t u = cp437_unicode[code];
        const bool shows = utf8 && wcwidth(static_cast<wchar_t>(u)) == 1;
        glyphs_[code] = shows ? static_cast<wchar_t>(u) : static_cast<wchar_t>(cp437_ascii[code]);
    }
    if (const char* ss = tigetstr("Ss"); is_string_cap(ss)) shape_cap_ = ss;
    if (const char* se = tigetstr("Se"); is_string_cap(se)) reset_shape_cap_ = se;
    decoder_ = make_key_decoder();
    redraw_all();
    return true;
}

void TerminalPlatform::close() {
    if (term_ == nullptr) return;
    set_cursor_shape(CursorShape::hidden);
    endwin();
    // Without an alternate screen the earlier contents are lost; at least take the game's
    // screen away, as a change of screen mode would.
    const char* clear_cap = tigetstr("clear");
    if (!is_string_cap(tigetstr("rmcup")) && is_string_cap(clear_cap)) {
        putp(clear_cap);  // with its padding
        std::fflush(stdout);
    }
    delscreen(term_);
    term_ = nullptr;
}

// The cursor's shape where the terminal can set it; hidden gives back the terminal's own.
void TerminalPlatform::set_cursor_shape(CursorShape shape) {
    if (shape == shape_set_ || shape_cap_ == nullptr) return;
    if (shape == CursorShape::hidden)
        write_all(reset_shape_cap_ != nullptr ? reset_shape_cap_ : tiparm(shape_cap_, 0));
    else  // DECSCUSR: 1 blinking block, 3 blinking underline, as the PC's cursor blinks
        write_all(tiparm(shape_cap_, shape == CursorShape::block ? 1 : 3));
    shape_set_ = shape;
}

void TerminalPlatform::draw_cell(int r, int c, Cell cell) {
    const Style& st = styles_[cell.attr];
    wchar_t text[2] = {st.hidden ? L' ' : glyphs_[cell.code], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, st.attrs, st.pair, nullptr);
    mvwadd_wch(stdscr, top_ + r - 1, left_ + c - 1, &cc);
}

void TerminalPlatform::place_cursor(const Screen& screen, bool force) {
    const CursorShape want = fits_ ? screen.cursor : CursorShape::hidden;
    if (want != cursor_ || force) {
        if (want == CursorShape::hidden)
            curs_set(0);
        else  // without a shape capability, the very visible cursor stands for the block
            curs_set(shape_cap_ == nullptr && want == CursorShape::block ? 2 : 1);
        leaveok(stdscr, want == CursorShape::hidden ? TRUE : FALSE);
        cursor_ = want;
    }
    if (want != CursorShape::hidden) {
        const int rows = std::min(LINES - top_, screen_rows);
        const int r = std::clamp(screen.row, 1, rows);
        const int c = std::clamp(screen.col, 1, screen_cols);
        wmove(stdscr, top_ + r - 1, left_ + c - 1);
    }
}

// The whole terminal drawn again: at the start, after a resize or a suspend.
void TerminalPlatform::redraw_all() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resizeterm(ws.ws_row, ws.ws_col);
    werase(stdscr);
    fits_ = LINES >= min_rows && COLS >= screen_cols;
    if (fits_) {
        top_ = std::max(0, (LINES - screen_rows) / 2);
        left_ = (COLS - screen_cols) / 2;
        const int rows = std::min(LINES - top_, screen_rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= screen_cols; ++c) draw_cell(r, c, shown_.at(r, c));
    } else {
        const int shown = std::min(static_cast<int>(std::strlen(too_small_notice)), COLS);
        mvwaddnstr(stdscr, LINES / 2, (COLS - shown) / 2, too_small_notice, shown);
    }
    place_cursor(shown_, true);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    set_cursor_shape(cursor_);
}

// Only the cells that changed since the last present are drawn; curses sends only those.
void TerminalPlatform::present(const Screen& screen) {
    if (fits_) {
        const int rows = std::min(LINES - top_, screen_rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= screen_cols; ++c)
                if (screen.at(r, c) != shown_.at(r, c)) draw_cell(r, c, screen.at(r, c));
    }
    shown_ = screen;
    place_cursor(screen, false);
    wnoutrefresh(stdscr);
    doupdate();
    set_cursor_shape(cursor_);
}

// Acts on what the signal handlers noted. Runs on the main flow only.
void TerminalPlatform::service_events() {
    signals_.drain();
    if (stop_signal != 0) throw ProgramEnd{128 + stop_signal, ""};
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
    set_cursor_shape(CursorShape::hidden);
    endwin();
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

// Moves every key the terminal has sent into the type-ahead, in order.
void TerminalPlatform::pump_keys() {
    for (;;) {
        wint_t value = 0;
        const int kind = wget_wch(stdscr, &value);
        if (kind == ERR) return;
        const std::optional<Key> key = decode_key(decoder_, kind == KEY_CODE_YES, value);
        if (!key) continue;
        if (*key == char_key(26)) {  // Ctrl+Z suspends, as in every terminal program
            suspend(true);
            continue;
        }
        typeahead_.push_back(*key);
    }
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

}  // namespace

int run_in_terminal(const std::function<int(Platform&)>& game) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("quarn-drill: needs a terminal on standard input and output\n", stderr);
        return 2;
    }
    // Only the character set matters here; numbers and dates keep the C rules.
    std::setlocale(LC_CTYPE, "");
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
        try {
            status = game(platform);
        } catch (const ProgramEnd& end) {
            status = end.status;
            message = end.message;
        } catch (const std::exception& e) {
            status = internal_error_status;
            message = std::string("quarn-drill: internal error: ") + e.what();
        } catch (...) {
            status = internal_error_status;
            message = "quarn-drill: internal error: unknown exception";
        }
        platform.close();
    } catch (const std::exception& e) {
        status = internal_error_status;
        message = std::string("quarn-drill: internal error: ") + e.what();
    }
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return status;
}

}  // namespace quarn
