// The real terminal: the screen model drawn on it, keys from its type-ahead, and the terminal
// given back as it was found on every way out. Curses (ncursesw) sets the terminal up and
// gives it back; the drawing and the keys go through the renderer and the tty input.
#include "console/terminal/terminal_platform.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/stop_signal.hpp"
#include "console/session.hpp"
#include "console/terminal/charset.hpp"
#include "console/terminal/game_clock.hpp"
#include "console/terminal/glyphs.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/renderer.hpp"
#include "console/terminal/terminal_keys.hpp"
#include "console/terminal/terminal_signals.hpp"
#include "console/terminal/terminfo.hpp"
#include "console/terminal/tty_input.hpp"

namespace quarn {
namespace {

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

Instant real_now() {
    return std::chrono::steady_clock::now().time_since_epoch();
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
    Instant now() override { return clock_.now(real_now()) - start_; }

  private:
    void service_events();
    void act_on_signals();
    void hold_while_too_small();
    void take(const Key& key);
    void suspend(bool whole_group);
    void leave_screen();
    void redraw_all();
    void show_cursor(CursorShape want);

    const SignalGuard& signals_;
    GameClock clock_;
    Instant start_ = real_now();
    SCREEN* term_ = nullptr;
    TerminalCaps caps_;
    std::optional<TerminalRenderer> renderer_;
    std::optional<TtyInput> input_;
    std::deque<Key> typeahead_;
    CursorShape cursor_ = CursorShape::hidden;  // as the terminal shows it now
    bool notice_shown_ = false;                 // the terminal shows the notice
};

// A paste comes between Esc [ 200 ~ and Esc [ 201 ~, so that it can fill the field it was
// pasted into and never reach a menu as typed keys; terminals without the mode ignore both.
const std::string bracketed_paste_on = "\x1b[?2004h";
const std::string bracketed_paste_off = "\x1b[?2004l";

// The terminal in the modes the game reads and draws in. Raw: Ctrl+C is a key and flow control
// is off; Ctrl+Z is turned into a suspend by hand. The keypad's transmit mode is the one
// terminfo's key strings are written for.
void set_game_modes() {
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    typeahead(-1);
    leaveok(stdscr, TRUE);
    curs_set(0);
}

// The terminal's own key strings first; the common ones cover what its entry lacks.
std::vector<KeySequence> key_sequences() {
    std::vector<KeySequence> sequences = terminfo_sequences();
    const std::vector<KeySequence>& common = common_sequences();
    sequences.insert(sequences.end(), common.begin(), common.end());
    return sequences;
}

bool TerminalPlatform::open(bool utf8, std::string& error) {
    term_ = newterm(nullptr, stdout, stdin);
    if (term_ == nullptr) {
        error = "quarn-drill: cannot use this terminal (is TERM set to a known type?)";
        return false;
    }
    set_term(term_);
    set_game_modes();
    caps_ = read_terminal_caps();
    if (caps_.cup.empty()) {
        endwin();
        delscreen(term_);
        term_ = nullptr;
        error = "quarn-drill: this terminal cannot place the cursor";
        return false;
    }
    renderer_.emplace(caps_, terminal_glyphs(utf8));
    input_.emplace(KeyDecoder(key_sequences(), utf8 ? Charset{} : locale_charset()));
    redraw_all();
    return true;
}

// Our own settings off before curses gives the terminal back.
void TerminalPlatform::leave_screen() {
    write_all(renderer_->leave());
    write_all(bracketed_paste_off);
    endwin();
}

void TerminalPlatform::close() {
    if (term_ == nullptr) return;
    leave_screen();
    // Without an alternate screen the earlier contents are lost; at least take the game's
    // screen away, as a change of screen mode would.
    if (!caps_.has_alternate_screen) write_all(caps_.clear);
    delscreen(term_);
    term_ = nullptr;
}

void TerminalPlatform::beep() {
    write_all(caps_.bell);
}

// The cursor's visibility is curses' to set, after the bytes that placed it.
void TerminalPlatform::show_cursor(CursorShape want) {
    if (want == cursor_) return;
    // Without a shape capability, the very visible cursor stands for the block.
    curs_set(want == CursorShape::hidden                         ? 0
             : caps_.shape.empty() && want == CursorShape::block ? 2
                                                                 : 1);
    cursor_ = want;
}

// The whole terminal drawn again: at the start, after a resize or a suspend.
void TerminalPlatform::redraw_all() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resizeterm(ws.ws_row, ws.ws_col);
    // What was typed while the notice showed is dropped, even where the game had not yet come
    // to read it.
    if (notice_shown_) input_->discard();
    // Curses clears the terminal (and, after a suspend, sets it up again), in its own colours.
    write_all(renderer_->default_pen());
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    write_all(renderer_->redraw(TermSize{LINES, COLS}));
    write_all(bracketed_paste_on);
    notice_shown_ = !renderer_->fits();
    show_cursor(renderer_->cursor());
}

// Only the cells that changed since the last present are sent.
void TerminalPlatform::present(const Screen& screen) {
    write_all(renderer_->present(screen));
    show_cursor(renderer_->cursor());
}

// Acts on what the signal handlers noted. Runs on the main flow only.
void TerminalPlatform::act_on_signals() {
    signals_.drain();
    end_if_stop_signal();
    if (signals_.take_suspend()) suspend(false);
    if (signals_.take_continued()) {
        // Whoever had the terminal meanwhile may have changed its modes and contents.
        signals_.take_resized();
        reset_prog_mode();
        redraw_all();
    }
    if (signals_.take_resized()) redraw_all();
}

void TerminalPlatform::service_events() {
    act_on_signals();
    hold_while_too_small();
}

// While the notice shows, the game is paused as under Ctrl+Z: its clock stands still and the
// keys typed are dropped, since the player cannot see what they would do. Ctrl+Z and the
// signals still act; the screen comes back whole once the terminal is large enough.
void TerminalPlatform::hold_while_too_small() {
    if (renderer_->fits()) return;
    clock_.pause(real_now());
    while (!renderer_->fits()) {
        input_->wait(std::nullopt, signals_.wake_fd());
        input_->pump([&](const Key& key) {
            if (key == char_key(26)) suspend(true);
        });
        act_on_signals();
    }
    clock_.resume(real_now());
}

// Ctrl+Z or SIGTSTP: the terminal restored, the process stopped, the game's clock with it; on
// resume, drawn afresh. Ctrl+Z stops the whole process group, as the terminal would in its
// usual mode, so that a script that started the game stops with it and the shell gets the
// terminal back.
void TerminalPlatform::suspend(bool whole_group) {
    leave_screen();
    clock_.pause(real_now());
    signals_.stop_process(whole_group);
    clock_.resume(real_now());
    redraw_all();
}

// A decoded key into the type-ahead.
void TerminalPlatform::take(const Key& key) {
    if (key == char_key(26)) {  // Ctrl+Z suspends, as in every terminal program
        suspend(true);
        return;
    }
    typeahead_.push_back(key);
}

std::optional<Key> TerminalPlatform::read_key() {
    service_events();
    if (typeahead_.empty()) input_->pump([&](const Key& key) { take(key); });
    if (typeahead_.empty()) return std::nullopt;
    const Key key = typeahead_.front();
    typeahead_.pop_front();
    return key;
}

// Sleeps in poll() until a key, the deadline, or a signal that needs the main flow.
void TerminalPlatform::wait(std::optional<Instant> deadline) {
    service_events();
    if (typeahead_.empty()) input_->pump([&](const Key& key) { take(key); });
    if (!typeahead_.empty()) return;
    std::optional<Instant> timeout;
    if (deadline) {
        timeout = *deadline - now();
        if (*timeout <= Instant::zero()) return;
    }
    input_->wait(timeout, signals_.wake_fd());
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
