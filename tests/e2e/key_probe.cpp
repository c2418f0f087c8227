// A stand-in game for the end-to-end tests of the terminal side: it shows the code of every
// key it reads, so the tests can check the decoding, the order of the type-ahead and the ways
// out of the program.
//   .  ends normally         !  throws an internal error     #  ends as a fatal error does
//   u  underline cursor      k  block cursor                 h  hides the cursor
//   z  stays busy for 1 s without reading keys           b  beeps
//   g  shows every code page glyph 0-255 on rows 15-22 (32 a row, control codes as glyphs),
//      and on row 23: X blinking red on black, Y blue on cyan, Z bright white on black,
//      W cyan on cyan
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/program_end.hpp"
#include "console/console.hpp"
#include "console/terminal/terminal_platform.hpp"

namespace {

using namespace quarn;

void show_glyphs(Screen& s) {
    for (int code = 0; code < 256; ++code) {
        Cell& cell = s.at(15 + code / 32, 1 + code % 32);
        cell.code = static_cast<std::uint8_t>(code);
        cell.attr = 0x07;
    }
    const Cell samples[] = {{'X', attribute(20, 0)},
                            {'Y', attribute(1, 3)},
                            {'Z', attribute(15, 0)},
                            {'W', attribute(3, 3)}};
    for (int i = 0; i < 4; ++i) s.at(23, 1 + i) = samples[i];
}

// The codes read so far, oldest first, on rows 2-12.
void show_log(Screen& s, std::string& log) {
    while (log.size() > 400) log.erase(0, log.find(' ') + 1);
    for (int r = 2; r <= 12; ++r) print_at(s, r, 1, 7, 0, std::string(40, ' '));
    move_cursor(s, 2, 1);
    print_text(s, log);
}

int probe(Platform& platform) {
    Console c(platform);
    Screen& s = c.screen;
    set_text_mode(s);
    print_at(s, 1, 1, 15, 1, "KEY PROBE");
    std::string log;
    for (;;) {
        const Key key = wait_any_key(c);
        const bool extended = key.extended;
        const int code = key.code;
        log += (extended ? "e" : "c") + std::to_string(code) + " ";
        show_log(s, log);
        if (extended) continue;
        switch (code) {
            case '.':
                present(c);
                return 0;
            case '!':
                throw std::runtime_error("probe failure");
            case '#':
                throw ProgramEnd{3, "File not found"};
            case 'u':
                s.cursor = CursorShape::underline;
                break;
            case 'k':
                s.cursor = CursorShape::block;
                break;
            case 'h':
                s.cursor = CursorShape::hidden;
                break;
            case 'z':
                present(c);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                print_at(s, 13, 1, 14, 0, "AWAKE");
                break;
            case 'g':
                show_glyphs(s);
                break;
            case 'b':
                ++s.beeps;
                break;
            default:
                break;
        }
    }
}

}  // namespace

int main() {
    return run_in_terminal(probe);
}
