// quarn-drill: the verse-finding quiz in a terminal.
#include <csignal>

#include "console/console.hpp"
#include "console/terminal/terminal_platform.hpp"
#include "flow/steps.hpp"

int main() {
    // Past a file-size limit a write fails with EFBIG and reaches the fatal error report,
    // instead of the signal killing the program with the terminal still raw.
    std::signal(SIGXFSZ, SIG_IGN);
    return quarn::run_in_terminal([](quarn::Platform& platform) {
        quarn::Console con(platform);
        quarn::Game game(con);
        return quarn::run_game(game);
    });
}
